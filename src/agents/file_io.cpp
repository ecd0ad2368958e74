#include "agents/file_io.hpp"

#include <limits>

#include "base/fs.hpp"
#include "base/path.hpp"

namespace quindle::agents {

Result<std::string> ReadTextIfExists(const std::string& path) {
  // Instruction files have no size limit of their own; the refusal of anything but a regular
  // file is what matters here.
  auto text = fs::ReadRegularFile(path, std::numeric_limits<size_t>::max() - 1);
  if (!text) {
    if (fs::IsNotExist(text.error())) return std::string();
    return Forward(text);
  }
  return text;
}

Result<void> WriteText(const std::string& path, std::string_view text) {
  if (auto made = fs::MkdirAll(path::Dir(path)); !made) return made;
  return fs::WriteFileAtomic(path, text);
}

}  // namespace quindle::agents
