/*
 * Reads and replaces instruction files through the fs layer, adding only the refusal of special
 * files and the reading of a missing file as empty text.
 */
#include "agents/file_io.hpp"

#include "base/fs.hpp"
#include "base/path.hpp"

namespace quindle::agents {

Result<std::string> ReadTextIfExists(const std::string& path) {
  // A directory passes here and fails in the read.
  if (fs::StatKind(path) == fs::Kind::kOther) {
    return Fail("open " + path + ": not a regular file");
  }
  auto text = fs::ReadFile(path);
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
