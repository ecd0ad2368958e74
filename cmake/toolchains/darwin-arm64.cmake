# Cross build for darwin-arm64 (make dist), with zig.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(QUINDLE_TARGET darwin-arm64)
include("${CMAKE_CURRENT_LIST_DIR}/zig-common.cmake")
