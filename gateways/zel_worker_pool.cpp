#include "zel_worker_pool.h"

#include <algorithm>
#include <chrono>

#ifdef __linux__
#include <sched.h>
#endif

namespace zel {

unsigned CallThreads(const CallContext& context) {
  if (context.threads > 0) return context.threads;
#ifdef __linux__
  // The cores this process may run on (taskset, cgroups), not all of the
  // machine's.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
    return std::max(1, CPU_COUNT(&allowed));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

WorkerPool::WorkerPool(unsigned threads) : capacity_(threads > 1 ? threads - 1 : 0) {}

WorkerPool::WorkerPool(unsigned workers, Supervised)
    : capacity_(workers), callerTakesTasks_(false) {}

// Workers start when a round first has work for them: a call whose steps
// hand out a few tasks at a time starts only as many threads.
void WorkerPool::StartWorkers(size_t wanted) {
  wanted = std::min<size_t>(wanted, capacity_);
  if (workers_.size() >= wanted) return;
  // Room for all at once: the vector never moves while workers run.
  workers_.reserve(capacity_);
  try {
    while (workers_.size() < wanted) workers_.emplace_back([this] { Work(); });
  } catch (...) {
    // Fewer threads than asked for still give the same results.
    capacity_ = static_cast<unsigned>(workers_.size());
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

// Hands out task indices one at a time until none is left. Tasks take
// the lock only to pick their index, so they run in parallel.
void WorkerPool::TakeTasks() {
  for (;;) {
    size_t index;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (next_ >= count_) return;
      index = next_++;
    }
    try {
      (*task_)(index);
    } catch (...) {
      errors_[index] = std::current_exception();
    }
  }
}

void WorkerPool::Work() {
  unsigned long seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || (round_ != seen && joining_ > 0); });
      if (stopping_) return;
      seen = round_;
      --joining_;
    }
    TakeTasks();
    std::lock_guard<std::mutex> lock(mutex_);
    if (--busyWorkers_ == 0) finished_.notify_all();
  }
}

// Only as many workers join a round as it has tasks for beside the
// calling thread's.
void WorkerPool::StartRound(size_t count, const std::function<void(size_t)>& task) {
  const size_t others = callerTakesTasks_ && count > 0 ? count - 1 : count;
  StartWorkers(others);
  const unsigned joining =
      static_cast<unsigned>(std::min<size_t>(others, workers_.size()));
  errors_.assign(count, nullptr);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = &task;
    count_ = count;
    next_ = 0;
    busyWorkers_ = joining;
    joining_ = joining;
    ++round_;
  }
  // Every sleeping worker is woken, and the first `joining` join: a
  // wake-up for one worker at a time could reach one that has already done
  // this round's work and waits again, and the round would wait for ever.
  wake_.notify_all();
}

void WorkerPool::FinishRound() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return busyWorkers_ == 0; });
    task_ = nullptr;
  }
  for (const std::exception_ptr& error : errors_)
    if (error) std::rethrow_exception(error);
}

void WorkerPool::Run(size_t count, const std::function<void(size_t)>& task) {
  StartRound(count, task);
  // The workers of a supervised pool are already as many threads as the
  // call may use; without any, the calling thread does the work itself.
  if (callerTakesTasks_ || workers_.empty()) TakeTasks();
  FinishRound();
}

void WorkerPool::RunSupervised(size_t count, const std::function<void(size_t)>& task,
                               const std::function<void()>& supervise) {
  StartWorkers(count);
  if (workers_.empty()) {
    Run(count, task);
    supervise();
    return;
  }
  StartRound(count, task);
  for (;;) {
    supervise();
    std::unique_lock<std::mutex> lock(mutex_);
    if (finished_.wait_for(lock, std::chrono::milliseconds(5),
                           [&] { return busyWorkers_ == 0; }))
      break;
  }
  supervise();
  FinishRound();
}

}  // namespace zel
