# Posting purchases and sales into 1,000,000 items beside the same work done
# straight in SQLite in one transaction; another station's saves meanwhile.
inventory_bench(bench_posting posting_bench.cpp inv_app SQLite::SQLite3)
