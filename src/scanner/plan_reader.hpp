#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "scanner/plan.hpp"

namespace quindle::scanner {

// The processors this process may run on (at least 1).
size_t AvailableCores();

// Reads the files of a plan ahead of a consumer that takes their outcomes one by one in plan
// order. Files are independent, so worker threads read and parse them in parallel while the
// consumer's thread stores what they give; the consumer still sees every outcome in exactly
// the order a one-thread scan would produce it. A consumer that catches up with the workers
// reads files itself rather than wait. Only a bounded window of files (by count and by size)
// is read ahead, so memory does not grow with the number of skills.
class PlanReader {
 public:
  // Reads on `workers` threads of its own besides the consumer's; with none, Take reads each
  // file itself. At most `window` files are read ahead (0: all of them, for a consumer that
  // needs every outcome before it can use the first).
  PlanReader(const ScanPlan& plan, size_t workers, size_t window);
  PlanReader(const PlanReader&) = delete;
  PlanReader& operator=(const PlanReader&) = delete;
  ~PlanReader();  // stops and joins the workers

  // The outcome of reading file `i`, valid until the next call. Files are taken in index
  // order, each once. What the caller leaves in it is destroyed by the thread that read it,
  // when the place is needed again: memory goes back where it came from, without the
  // allocator's locks between threads.
  ReadOutcome& Take(size_t i);

 private:
  struct Slot {
    ReadOutcome outcome = std::nullopt;
    size_t bytes = 0;
    bool ready = false;
  };

  void Work();
  // Under mu_: whether the next unclaimed file may be read now, and whether a worker that
  // found the window full should go on (only once it has room for several files).
  bool MayStart() const;
  bool MayResume() const;
  // Reads the file `i` claimed under `lock` (released meanwhile) and stores its outcome.
  void ReadClaimed(size_t i, std::unique_lock<std::mutex>& lock);

  const ScanPlan& plan_;
  const size_t window_;
  std::vector<Slot> slots_;  // file i lives in slots_[i % slots_.size()] until taken
  std::mutex mu_;
  std::condition_variable ready_;  // the consumer waits for a file a worker is reading
  std::condition_variable room_;   // workers wait for the window to move on
  size_t next_ = 0;                // the next file nobody has claimed
  size_t taken_ = 0;               // files the consumer is done with
  size_t buffered_bytes_ = 0;      // text read and not yet taken
  size_t idle_workers_ = 0;
  static constexpr size_t kNone = static_cast<size_t>(-1);
  size_t awaited_ = kNone;  // the file the consumer sleeps on
  bool stop_ = false;
  ReadOutcome inline_ = std::nullopt;  // the outcome Take read itself, without workers
  std::vector<std::thread> workers_;
};

}  // namespace quindle::scanner
