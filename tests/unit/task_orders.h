// Ways to run a step's tasks other than one after the other: a result that
// depended on how the tasks are shared out would differ from the serial one.
#ifndef ZEL_TESTS_UNIT_TASK_ORDERS_H
#define ZEL_TESTS_UNIT_TASK_ORDERS_H

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace zel_test {

// The tasks from the last to the first.
inline void Backwards(size_t count, const std::function<void(size_t)>& task) {
  for (size_t i = count; i-- > 0;) task(i);
}

// The tasks on `Threads` threads at once, interleaved as they come.
template <size_t Threads>
void OnThreads(size_t count, const std::function<void(size_t)>& task) {
  std::vector<std::thread> threads;
  for (size_t t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      for (size_t i = t; i < count; i += Threads) task(i);
    });
  for (std::thread& thread : threads) thread.join();
}

}  // namespace zel_test

#endif
