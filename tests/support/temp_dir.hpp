#pragma once

#include <string>
#include <string_view>

namespace quindle::testing {

// A fresh directory under the system temp directory, removed with everything in it when the
// object goes out of scope. Its path is absolute and has no symbolic links in it, so it can be
// compared with what the program reports.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with a relative path.
  std::string Path(std::string_view rel) const;
  // Writes a file (creating its directories) and returns its full path.
  std::string Write(std::string_view rel, std::string_view content) const;
  // Creates a directory with its parents and returns its full path.
  std::string Mkdir(std::string_view rel) const;
  // The file's content, or "<missing>" when it cannot be read.
  std::string Read(std::string_view rel) const;
  bool Exists(std::string_view rel) const;

 private:
  std::string path_;
};

}  // namespace quindle::testing
