#include "registry/background_checkpoint.hpp"

#include <sqlite3.h>

#include <chrono>
#include <system_error>

namespace quindle::registry {

namespace {

// How long the checkpoint waits, in all, for the caller to end its reads before it empties the
// log. It retries every millisecond: SQLite's own busy timeout sleeps up to 100 ms between
// tries, which the caller, waiting to close, would feel.
constexpr int kWaitForReadersMs = 2000;

int RetryEveryMillisecond(void*, int tries) {
  if (tries >= kWaitForReadersMs) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 1;
}

void Checkpoint(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
      SQLITE_OK) {
    sqlite3_busy_handler(db, RetryEveryMillisecond, nullptr);
    // A new connection knows the file uses a log only once it has read the file's header.
    (void)sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
    // The copy goes on beside readers of the newest content; emptying the log then waits for
    // them to finish, so that closing finds nothing left to copy and a small log to delete.
    // Should it fail (a writer came first), whatever is left is copied on close.
    (void)sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  sqlite3_close(db);
}

}  // namespace

BackgroundCheckpoint::BackgroundCheckpoint(const Registry& registry) {
  if (registry.db() == nullptr) return;
  try {
    thread_ = std::jthread(Checkpoint, registry.path());
  } catch (const std::system_error&) {
    // No thread to be had: the copy is made on close.
  }
}

}  // namespace quindle::registry
