# The inventory listing and the inventory report, in-process and on a
# pseudo-terminal, beside a floor that reads the item master with SQLite and
# builds the lines with std::to_chars.
inventory_bench(bench_reports reports_bench.cpp inv_app SQLite::SQLite3)
