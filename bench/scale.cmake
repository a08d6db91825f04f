# The inventory listing from 10,000 to 1,000,000 items and the start-up time
# to the main menu, each beside its floor. It runs bench_reports' printouts,
# invdata generate and the built inventory as processes of their own.
inventory_bench(bench_scale scale_bench.cpp util)
inventory_bench(bench_scale_curses scale_curses_floor.cpp PkgConfig::NCURSESW)
add_dependencies(bench_scale bench_scale_curses bench_reports invdata inventory screen_images)
target_compile_definitions(bench_scale PRIVATE
    BENCH_REPORTS_BINARY="$<TARGET_FILE:bench_reports>"
    CURSES_FLOOR_BINARY="$<TARGET_FILE:bench_scale_curses>"
    INVDATA_BINARY="$<TARGET_FILE:invdata>"
    INVENTORY_BINARY="$<TARGET_FILE:inventory>"
    INVENTORY_SCREEN_DIR="${CMAKE_BINARY_DIR}/screens")
