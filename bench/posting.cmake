# Posting purchases and sales beside the same work done straight in SQLite.
inventory_bench(bench_posting posting_bench.cpp inv_app SQLite::SQLite3)
