# Cross build for linux-x64-musl (make dist), with zig.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUINDLE_TARGET linux-x64-musl)
include("${CMAKE_CURRENT_LIST_DIR}/zig-common.cmake")
