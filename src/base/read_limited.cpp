#include "base/read_limited.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/fs.hpp"

namespace quindle::fs {

namespace {

Error TooLarge(const std::string& path, size_t max_bytes) {
  return Error{"read " + path + ": file too large (over " + std::to_string(max_bytes) + " bytes)",
               EFBIG};
}

}  // namespace

Result<std::string> ReadRegularFile(const std::string& path, size_t max_bytes) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it changes nothing for the
  // regular files that are actually read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(SysError("open", path, errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(SysError("read", path, errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(SysError("read", path, EISDIR));
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected(Error{"read " + path + ": not a regular file", EINVAL});
  }
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > max_bytes) {
    return std::unexpected(TooLarge(path, max_bytes));
  }
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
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

}  // namespace quindle::fs
