# The record manager beside the same work done straight in SQLite.
inventory_bench(bench_recman recman_bench.cpp inv_recman)
