# How the portable binary links on each platform: the C++ runtime and every library but the
# platform's C library (and its system libraries) inside the binary, unused code left out,
# symbols stripped.
if(WIN32)
  # Also winpthreads and the compiler's runtime: the binary needs only DLLs Windows ships.
  target_link_options(quindle PRIVATE -static -Wl,--gc-sections -s)
elseif(APPLE)
  target_link_options(quindle PRIVATE -Wl,-dead_strip -s)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_link_options(quindle PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections
                      -Wl,--as-needed -s)
else()
  # zig links musl and libc++ statically on its own.
  target_link_options(quindle PRIVATE -Wl,--gc-sections -s)
endif()
