/*
 * Checks UTF-8 and manages one scratch directory per process. ScratchDir creates it on first use,
 * and WriteScratch and ClearScratch both go through it, so no setup call is needed. Files stay
 * between inputs until ClearScratch is called.
 */
#include "fuzz/fuzz_support.hpp"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/text.hpp"

namespace quindle::fuzz {

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    bool valid = true;
    // DecodeRune advances i; the loop has no step of its own.
    text::DecodeRune(s, i, &valid);
    if (!valid) return false;
  }
  return true;
}

const std::string& ScratchDir() {
  // Never destroyed, so the exit handler that removes the directory can still name it.
  static const std::string* dir = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "quindle-fuzz-XXXXXX").string();
    Require(::mkdtemp(templ.data()) != nullptr, "a scratch directory can be made");
    auto* made = new std::string(std::move(templ));
    // Exit handlers do not run on abort, so a broken property leaves the directory behind.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(ScratchDir(), ec);
    });
    return made;
  }();
  return *dir;
}

std::string WriteScratch(const std::string& rel, std::string_view content) {
  const std::string file = path::Join(ScratchDir(), rel);
  Require(fs::MkdirAll(path::Dir(file)).has_value(), "scratch directories can be made");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Flushing brings out buffered write errors before the path is returned.
  Require(static_cast<bool>(out.flush()), "scratch files can be written");
  return file;
}

void ClearScratch() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(ScratchDir(), ec)) {
    std::filesystem::remove_all(entry.path(), ec);
  }
}

}  // namespace quindle::fuzz
