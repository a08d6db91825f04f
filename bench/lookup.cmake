# The F1 list of items over 1,000,000 items beside a floor that does the same
# reads straight in SQLite.
inventory_bench(bench_lookup lookup_bench.cpp inv_app SQLite::SQLite3)
