# Cross build for darwin-x64 (make dist), with zig.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUINDLE_TARGET darwin-x64)
include("${CMAKE_CURRENT_LIST_DIR}/zig-common.cmake")
