#include "registry/background_checkpoint.hpp"

#include <sqlite3.h>

#include <chrono>
#include <system_error>

namespace quindle::registry {

namespace {

// Once the caller's reads are done, how many milliseconds emptying the log waits for readers
// of other processes before it leaves the log to the close.
constexpr int kWaitForOthersMs = 5;

struct Waiter {
  const std::atomic<bool>* reads_done;
  int tries_after_done = 0;
};

// Retries every millisecond (SQLite's own busy timeout sleeps up to 100 ms between tries, which
// a caller waiting to close would feel): as long as the caller may still read, then briefly.
int Retry(void* waiter, int /*tries*/) {
  Waiter& w = *static_cast<Waiter*>(waiter);
  if (w.reads_done->load(std::memory_order_acquire) && ++w.tries_after_done > kWaitForOthersMs) {
    return 0;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 1;
}

void Checkpoint(const std::string& path, const std::atomic<bool>* reads_done) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
      SQLITE_OK) {
    // A new connection knows the file uses a log only once it has read the file's header.
    (void)sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
    // The copy goes on beside readers of the newest content and waits for nobody.
    (void)sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    // Emptying the log waits for the readers to finish, so that closing finds a small log to
    // delete. Should it fail, the close does it.
    Waiter waiter{reads_done};
    sqlite3_busy_handler(db, Retry, &waiter);
    (void)sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  sqlite3_close(db);
}

}  // namespace

BackgroundCheckpoint::BackgroundCheckpoint(const Registry& registry) {
  if (registry.db() == nullptr) return;
  try {
    thread_ = platform::JoiningThread(Checkpoint, registry.path(), &reads_done_);
  } catch (const std::system_error&) {
    // No thread to be had: the copy is made on close.
  }
}

BackgroundCheckpoint::~BackgroundCheckpoint() {
  ReadsDone();
}

}  // namespace quindle::registry
