# invdata import beside a floor that writes the same rows straight into the
# item master with SQLite.
inventory_bench(bench_import import_bench.cpp inv_recman SQLite::SQLite3)
