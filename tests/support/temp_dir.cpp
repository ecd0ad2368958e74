/*
 * Creates a uniquely named directory, stores its path in path_, and resolves the names given to
 * the other methods against it through Path. The destructor restores permissions across the tree
 * before deleting it.
 */
#include "tests/support/temp_dir.hpp"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quindle::testing {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quindle-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl holds the real name afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  char resolved[PATH_MAX];
  path_ = ::realpath(tmpl.c_str(), resolved) != nullptr ? std::string(resolved) : tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may remove permissions to provoke errors; give them back so cleanup succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // chmod follows symbolic links, so links are skipped to leave their targets' modes alone. It
    // runs before the increment, so a locked subdirectory is opened up before the iterator
    // descends into it.
    if (!it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
  }
  ::chmod(path_.c_str(), 0755);
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Path(std::string_view rel) const {
  if (rel.empty()) return path_;
  return path_ + "/" + std::string(rel);
}

std::string TempDir::Write(std::string_view rel, std::string_view content) const {
  std::string p = Path(rel);
  std::filesystem::create_directories(std::filesystem::path(p).parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << content;
  return p;
}

std::string TempDir::Mkdir(std::string_view rel) const {
  std::string p = Path(rel);
  std::filesystem::create_directories(p);
  return p;
}

std::string TempDir::Read(std::string_view rel) const {
  std::ifstream f(Path(rel), std::ios::binary);
  // An empty file yields an empty string instead, so the two cases stay distinct.
  if (!f) return "<missing>";
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The link itself is examined, not its target, so a dangling link counts as existing.
bool TempDir::Exists(std::string_view rel) const {
  std::error_code ec;
  return std::filesystem::symlink_status(Path(rel), ec).type() !=
             std::filesystem::file_type::not_found &&
         !ec;
}

}  // namespace quindle::testing
