# The report template formatter over a long listing, beside the same lines
# built by hand with std::to_chars.
inventory_bench(bench_report_template report_template_bench.cpp inv_data)
