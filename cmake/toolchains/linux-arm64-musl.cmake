# Cross build for linux-arm64-musl (make dist), with zig.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUINDLE_TARGET linux-arm64-musl)
include("${CMAKE_CURRENT_LIST_DIR}/zig-common.cmake")
