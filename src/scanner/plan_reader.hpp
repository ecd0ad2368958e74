#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "scanner/plan.hpp"

namespace quindle::scanner {

// The processors this process may run on (at least 1).
size_t AvailableCores();

// Reads the files of a plan ahead of a consumer that takes their outcomes one by one in plan
// order. Files are independent, so worker threads read and parse them in parallel while the
// consumer's thread stores what they give; the consumer still sees every outcome in exactly
// the order a one-thread scan would produce it. Only a bounded window of files (by count and
// by size) is read ahead, so memory does not grow with the number of skills.
class PlanReader {
 public:
  // `threads` workers; with 1 or fewer none is started and Take reads each file itself.
  // About `window` files at most are read ahead (0: all of them, for a consumer that needs
  // every outcome before it can use the first).
  PlanReader(const ScanPlan& plan, size_t threads, size_t window);
  PlanReader(const PlanReader&) = delete;
  PlanReader& operator=(const PlanReader&) = delete;
  ~PlanReader();  // stops and joins the workers

  // The outcome of reading file `i`. Files are taken in index order, each once.
  ReadOutcome Take(size_t i);

 private:
  // Files are handed out and taken back in batches: reading a small file costs less than
  // passing it between threads, so a batch carries many.
  struct Batch {
    std::vector<ReadOutcome> outcomes;
    size_t bytes = 0;
    bool ready = false;
  };

  void Work();
  bool MayStart(size_t batch) const;  // under mu_
  size_t BatchCount() const;

  const ScanPlan& plan_;
  size_t batch_size_ = 1;
  size_t window_ = 1;           // batches read ahead at most
  std::vector<Batch> batches_;  // batch b lives in batches_[b % window_] until taken
  std::mutex mu_;
  std::condition_variable ready_;  // the consumer waits for its batch
  std::condition_variable room_;   // workers wait for the window to move on
  size_t next_ = 0;                // the next batch a worker starts on
  size_t taken_ = 0;               // batches the consumer has taken
  size_t buffered_bytes_ = 0;      // text read and not yet taken
  size_t idle_workers_ = 0;
  static constexpr size_t kNone = static_cast<size_t>(-1);
  size_t awaited_ = kNone;  // the batch the consumer sleeps on
  bool stop_ = false;
  // The consumer's current batch, taken out of the window.
  std::vector<ReadOutcome> current_;
  size_t current_batch_ = kNone;
  std::vector<std::thread> workers_;
};

}  // namespace quindle::scanner
