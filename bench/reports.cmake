# The inventory listing and the inventory report beside a floor that reads
# the item master with SQLite and prints with snprintf.
inventory_bench(bench_reports reports_bench.cpp inv_app SQLite::SQLite3)
