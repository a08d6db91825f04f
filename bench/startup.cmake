# Start-up to the main menu beside a floor that opens the same files and
# draws the same menu.
inventory_bench(bench_startup startup_bench.cpp)
inventory_bench(bench_startup_floor startup_floor.cpp inv_platform SQLite::SQLite3 PkgConfig::NCURSESW)
add_dependencies(bench_startup bench_startup_floor)
target_compile_definitions(bench_startup PRIVATE STARTUP_FLOOR_BINARY="$<TARGET_FILE:bench_startup_floor>")
