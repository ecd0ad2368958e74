#include "base/fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/path.hpp"
#include "base/temp_file.hpp"

namespace quindle::fs {

Error SysError(std::string_view op, std::string_view path, int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' &&
      (reason.size() < 2 || !(reason[1] >= 'A' && reason[1] <= 'Z'))) {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  return Error{std::string(op) + " " + std::string(path) + ": " + reason, err};
}

bool IsNotExist(const Error& e) {
  return e.code == ENOENT;
}

namespace {

Error TooLarge(const std::string& path, size_t max_bytes) {
  return Error{"read " + path + ": file too large (over " + std::to_string(max_bytes) + " bytes)",
               EFBIG};
}

Kind KindOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return Kind::kDir;
  if (S_ISREG(st.st_mode)) return Kind::kFile;
  return Kind::kOther;
}

}  // namespace

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

int Fd::release() {
  return std::exchange(fd_, -1);
}

Result<void> WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(SysError("write", path, errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Kind StatKind(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Kind::kMissing;
  return KindOf(st);
}

Kind LstatKind(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Kind::kMissing;
  if (S_ISLNK(st.st_mode)) return Kind::kOther;
  return KindOf(st);
}

Result<void> Stat(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(SysError("stat", path, errno));
  return {};
}

bool Exists(const std::string& path) {
  return Stat(path).has_value();
}
bool IsDir(const std::string& path) {
  return StatKind(path) == Kind::kDir;
}
bool IsFile(const std::string& path) {
  Kind k = StatKind(path);
  return k == Kind::kFile || k == Kind::kOther;
}

Result<std::string> ReadFile(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(SysError("open", path, errno));
  std::string out;
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    out.reserve(static_cast<size_t>(st.st_size));
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(SysError("read", path, errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

Result<std::string> ReadRegularFile(const std::string& path, size_t max_bytes) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it changes nothing for the
  // regular files that are actually read.
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  const int fd = file.get();
  if (fd < 0) return std::unexpected(SysError("open", path, errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(SysError("read", path, errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(SysError("read", path, EISDIR));
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected(Error{"read " + path + ": not a regular file", EINVAL});
  }
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > max_bytes) {
    return std::unexpected(TooLarge(path, max_bytes));
  }
  // The common case takes one read straight into the result: asking for one byte more than
  // the size tells a file read whole from one that grew meanwhile, which the loop below
  // finishes.
  std::string out;
  int err = 0;
  out.resize_and_overwrite(static_cast<size_t>(st.st_size) + 1, [&](char* buf, size_t size) {
    const ssize_t n = ::read(fd, buf, size);
    err = n < 0 ? errno : 0;
    return n < 0 ? 0 : static_cast<size_t>(n);
  });
  if (err != 0 && err != EINTR) return std::unexpected(SysError("read", path, err));
  if (err == 0 && out.size() == static_cast<size_t>(st.st_size)) return out;
  if (out.size() > max_bytes) return std::unexpected(TooLarge(path, max_bytes));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(SysError("read", path, errno));
    }
    if (n == 0) break;
    // The file may grow while we read it; the limit holds for what we keep, not for the size
    // reported at open.
    if (out.size() + static_cast<size_t>(n) > max_bytes) {
      return std::unexpected(TooLarge(path, max_bytes));
    }
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

namespace {

// Creates `tmp` as "<dir>/<prefix>XXXXXX" and writes `data` into it with permission `mode`,
// synced and closed, ready to be put in place. Temporary files of the same kind that killed
// writers left behind are removed first.
Result<void> WriteTempFile(TempFile& tmp, const std::string& dir, std::string_view prefix,
                           std::string_view data, mode_t mode) {
  RemoveStaleTempFiles(dir, prefix);
  if (auto created = tmp.Create(dir, prefix); !created) return created;
  if (auto w = WriteAll(tmp.fd(), data, tmp.path()); !w) return w;
  if (::fchmod(tmp.fd(), mode) != 0 || ::fsync(tmp.fd()) != 0) {
    return std::unexpected(SysError("write", tmp.path(), errno));
  }
  return tmp.Close();
}

}  // namespace

Result<void> WriteFileAtomic(const std::string& path, std::string_view data) {
  std::string target = path;
  struct stat lst {};
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // Replacing the link itself would silently detach e.g. a CLAUDE.md that points at
    // AGENTS.md; write where it points instead.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
  }
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::unexpected(SysError("open", path, EISDIR));
    mode = st.st_mode & 07777;
  }
  TempFile tmp;
  auto written =
      WriteTempFile(tmp, path::Dir(target), "." + path::Base(target) + ".tmp-", data, mode);
  if (!written) return written;
  if (::rename(tmp.path().c_str(), target.c_str()) != 0) {
    return std::unexpected(SysError("rename", target, errno));
  }
  tmp.Renamed();
  return {};
}

Result<bool> WriteFileIfAbsent(const std::string& path, std::string_view data) {
  // A short fixed name: one built from a long file name could exceed the name limit first.
  // After a successful link() the file lives on under its real name, so the temporary name
  // is always removed.
  TempFile tmp;
  auto written = WriteTempFile(tmp, path::Dir(path), ".quindle-tmp-", data, 0644);
  if (!written) return Forward(written);
  const std::string& tmp_name = tmp.path();
  // link() and RENAME_NOREPLACE both refuse to replace an entry that appeared meanwhile; the
  // second serves file systems without hard links.
  if (::link(tmp_name.c_str(), path.c_str()) == 0) return true;
  int err = errno;
  if (err == EPERM || err == ENOTSUP || err == ENOSYS) {
    if (::renameat2(AT_FDCWD, tmp_name.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
      tmp.Renamed();
      return true;
    }
    err = errno;
  }
  if (err == EEXIST) return false;
  return std::unexpected(SysError("link", path, err));
}

Result<void> MkdirAll(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(SysError("mkdir", dir, ENOTDIR));
  }
  std::string parent = path::Dir(dir);
  if (parent != dir && parent != "." && parent != "/") {
    if (auto r = MkdirAll(parent); !r) return r;
  }
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    return std::unexpected(SysError("mkdir", dir, errno));
  }
  if (!IsDir(dir)) return std::unexpected(SysError("mkdir", dir, ENOTDIR));
  return {};
}

Result<void> Remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(SysError("remove", path, errno));
  }
  return {};
}

Result<std::vector<std::string>> ListDir(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return std::unexpected(SysError("open", dir, errno));
  std::vector<std::string> names;
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  int err = errno;
  ::closedir(d);
  if (err != 0) return std::unexpected(SysError("readdirent", dir, err));
  std::sort(names.begin(), names.end());
  return names;
}

Result<std::string> Getwd() {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return std::unexpected(SysError("getwd", "", errno));
  return std::string(buf);
}

}  // namespace quindle::fs
