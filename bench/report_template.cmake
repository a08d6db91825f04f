# The report template formatter over a long listing.
inventory_bench(bench_report_template report_template_bench.cpp inv_data)
