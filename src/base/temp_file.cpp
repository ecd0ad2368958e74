#include "base/temp_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/platform.hpp"

namespace quindle::fs {

namespace {

// The temporary files that exist right now, readable from a signal handler: fixed storage and
// lock-free atomics only. A process has one or two at a time; more than the slots simply go
// unregistered and are left to RemoveStaleTempFiles.
enum SlotState : int { kFree, kFilling, kLive };
struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
constexpr int kSlots = 16;
Slot g_slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free);

// Files younger than this are never taken for stale: a writer locks its file just after
// creating it, and this covers that moment with a wide margin.
constexpr time_t kStaleAfterSeconds = 10;

void RemoveLiveTempFiles() {
  for (Slot& slot : g_slots) {
    if (slot.state.load(std::memory_order_acquire) == kLive) ::unlink(slot.path);
  }
}

int Register(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!g_slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
    g_slots[i].state.store(kLive, std::memory_order_release);
    return i;
  }
  return -1;
}

// The names mkstemp makes: the prefix and six letters or digits.
bool IsTempName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size())) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<void> TempFile::Create(const std::string& dir, std::string_view prefix) {
  platform::OnTermination(RemoveLiveTempFiles);
  std::string tmp = path::Join(dir, std::string(prefix) + "XXXXXX");
  int fd = -1;
  int err = 0;
  {
    // A signal between creating the file and registering it would leave it behind.
    platform::TerminationBlock block;
    fd = platform::MakeTempFile(tmp.data());
    err = errno;
    if (fd >= 0) slot_ = Register(tmp);
  }
  if (fd < 0) return std::unexpected(SysError("open", tmp, err));
  path_ = std::move(tmp);
  fd_ = fd;
  // The lock lives on a second descriptor of the same open file, so closing the one written
  // through (and seeing its errors) keeps it. File systems without locks get none; the age
  // rule of RemoveStaleTempFiles still spares a live file there.
  if (platform::TryLockFile(fd_)) lock_fd_ = platform::DupFd(fd_);
  return {};
}

Result<void> TempFile::Close() {
  if (fd_ < 0) return {};
  if (::close(std::exchange(fd_, -1)) != 0) return std::unexpected(SysError("close", path_, errno));
  return {};
}

TempFile::~TempFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty() && !renamed_) ::unlink(path_.c_str());
  if (slot_ >= 0) g_slots[slot_].state.store(kFree, std::memory_order_release);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void RemoveStaleTempFiles(const std::string& dir, std::string_view prefix) {
  auto names = ListDir(dir);
  if (!names) return;
  const time_t now = std::time(nullptr);
  for (const std::string& name : *names) {
    if (!IsTempName(name, prefix)) continue;
    const std::string file = path::Join(dir, name);
    struct stat before {};
    if (::lstat(file.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) continue;
    if (now - before.st_mtime < kStaleAfterSeconds) continue;
    Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat opened {};
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || opened.st_ino != before.st_ino ||
        opened.st_dev != before.st_dev) {
      continue;
    }
    // A writer holds its lock until the file is renamed or removed; a free lock on an old
    // file means its writer is gone.
    if (!platform::TryLockFile(fd.get())) continue;
    // Windows removes a file only once no descriptor holds it.
    ::close(fd.release());
    ::unlink(file.c_str());
  }
}

}  // namespace quindle::fs
