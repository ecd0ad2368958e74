#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

// Reading and writing the instruction files that hold generated blocks.
namespace quindle::agents {

// The file's text, following symbolic links; "" when the file does not exist. Anything other
// than a regular file (a FIFO, a device) is refused unread, since reading one could block
// forever or never end.
Result<std::string> ReadTextIfExists(const std::string& path);

// Creates the file's directory with its parents, then replaces the file's contents atomically,
// keeping its permissions and, for a symbolic link, the link. Errors are the file system's own.
Result<void> WriteText(const std::string& path, std::string_view text);

}  // namespace quindle::agents
