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

WorkerPool::WorkerPool(unsigned threads) { StartWorkers(threads > 1 ? threads - 1 : 0); }

WorkerPool::WorkerPool(unsigned workers, Supervised) : callerTakesTasks_(false) {
  StartWorkers(workers);
}

void WorkerPool::StartWorkers(unsigned workers) {
  workers_.reserve(workers);
  try {
    for (unsigned w = 0; w < workers; ++w) workers_.emplace_back([this] { Work(); });
  } catch (...) {
    // Fewer threads than asked for still give the same results.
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
      wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
      if (stopping_) return;
      seen = round_;
    }
    TakeTasks();
    std::lock_guard<std::mutex> lock(mutex_);
    if (--busyWorkers_ == 0) finished_.notify_all();
  }
}

void WorkerPool::StartRound(size_t count, const std::function<void(size_t)>& task) {
  errors_.assign(count, nullptr);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = &task;
    count_ = count;
    next_ = 0;
    busyWorkers_ = static_cast<unsigned>(workers_.size());
    ++round_;
  }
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
