# An item's stock card in a ledger of 1,000,000 entries, beside the same
# rows read straight from SQLite.
inventory_bench(bench_ledger ledger_bench.cpp invdata_commands SQLite::SQLite3)
target_compile_definitions(bench_ledger PRIVATE INVDATA_BINARY="$<TARGET_FILE:invdata>")
add_dependencies(bench_ledger invdata)
