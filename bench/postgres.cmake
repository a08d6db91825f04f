# The benchmarks on PostgreSQL, each beside a throw-away server of its own
# (scripts/with-test-server) and a floor that does the same work with libpq.
add_library(bench_server STATIC ${CMAKE_CURRENT_SOURCE_DIR}/bench_server.cpp)
target_link_libraries(bench_server PUBLIC bench_support PkgConfig::LIBPQ)
target_compile_definitions(bench_server PRIVATE
    INVDATA_BINARY="$<TARGET_FILE:invdata>"
    INVENTORY_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(bench_server invdata)

# A scan of the item master through the record manager.
inventory_bench(bench_pg_scan postgres_scan_bench.cpp bench_server inv_recman inv_data)
# Posting purchases and sales through the program, beside the same writes
# sent with libpq one at a time and pipelined.
inventory_bench(bench_pg_posting postgres_posting_bench.cpp bench_server inv_app)
target_sources(bench_pg_posting PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/posting_rows.cpp)
# The F1 list of items over 1,000,000 items: the item lookup beside the same
# page read with libpq, and a search by two words.
inventory_bench(bench_pg_lookup postgres_lookup_bench.cpp bench_server inv_app)
