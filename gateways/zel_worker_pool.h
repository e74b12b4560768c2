// A small pool of worker threads that lives for one plug-in call, so that
// work handed out many times (every sweep, every block of columns) does
// not start threads each time. Only work whose result does not depend on
// which thread does it, or in which order, is handed to it: each task
// writes its own results, and the caller combines them in a fixed order.
// Tasks make no MX/MEX call and write nothing to the log (flog is the
// calling thread's).
#ifndef ZEL_GATEWAYS_ZEL_WORKER_POOL_H
#define ZEL_GATEWAYS_ZEL_WORKER_POOL_H

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "../base/call_context.h"

namespace zel {

// The threads a call may use: the context's count, 0 meaning one per core.
unsigned CallThreads(const CallContext& context);

class WorkerPool {
 public:
  // Room for `threads` threads at once, the calling thread included: up
  // to threads - 1 workers (none for 0 or 1), each started when a round
  // first has a task for it.
  explicit WorkerPool(unsigned threads);
  // `workers` workers, for work the calling thread only supervises: Run
  // too leaves the tasks to them.
  struct Supervised {};
  WorkerPool(unsigned workers, Supervised);
  // Stops and joins the workers, also when the call ends by an error.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The threads the pool may run, the calling thread included.
  unsigned threads() const { return capacity_ + 1; }

  // Runs task(0) .. task(count - 1), each once, on the workers and the
  // calling thread, and returns when all have finished. An exception of a
  // task is kept until then; the one of the lowest task index is rethrown.
  void Run(size_t count, const std::function<void(size_t)>& task);

  // The same on the workers alone, while the calling thread calls
  // supervise() every few milliseconds until they have finished (it polls
  // for interrupts and draws progress; it must not throw).
  void RunSupervised(size_t count, const std::function<void(size_t)>& task,
                     const std::function<void()>& supervise);

 private:
  void StartWorkers(size_t wanted);
  void StartRound(size_t count, const std::function<void(size_t)>& task);
  void FinishRound();
  void Work();
  void TakeTasks();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  const std::function<void(size_t)>* task_ = nullptr;
  size_t count_ = 0;
  size_t next_ = 0;           // the next task index to hand out
  unsigned busyWorkers_ = 0;  // workers of this round not yet done with it
  unsigned joining_ = 0;      // workers this round still waits to join it
  unsigned long round_ = 0;
  bool stopping_ = false;
  unsigned capacity_;             // the workers the pool may start
  bool callerTakesTasks_ = true;  // false for a supervised pool
  std::vector<std::exception_ptr> errors_;
  std::vector<std::thread> workers_;
};

}  // namespace zel

#endif
