#pragma once

#include <cstddef>
#include <string>

#include "base/result.hpp"

namespace quindle::fs {

// Reads a whole regular file (links followed) of at most `max_bytes` bytes. Skill and test
// files come from directories we do not control, so anything else is refused instead of read:
// a FIFO would block the open and a link to /dev/zero would never end. Errors read like
// ReadFile's ("open <path>: ...", "read <path>: is a directory", "read <path>: not a regular
// file", "read <path>: file too large (over M bytes)") and a missing file keeps ENOENT.
Result<std::string> ReadRegularFile(const std::string& path, size_t max_bytes);

}  // namespace quindle::fs
