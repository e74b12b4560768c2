// The worker pool every plug-in hands its parallel work to: each task runs
// once whatever the pool's size and the round's, a pool starts no more
// threads than its rounds have had tasks for, and a task's error reaches
// the caller, the lowest index's first, with the pool still usable.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gateways/zel_worker_pool.h"

namespace {

using zel::WorkerPool;

// Runs `count` tasks; how often each ran and the threads that ran them.
struct Round {
  std::vector<int> runs;
  std::set<std::thread::id> threads;
};

// The threads of this process, as the system counts them.
size_t ProcessThreads() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoul(line.substr(8));
  return 0;
}

Round RunRound(WorkerPool& pool, size_t count, bool supervised) {
  Round round;
  std::vector<std::atomic<int>> runs(count);
  std::mutex mutex;
  const auto task = [&](size_t i) {
    ++runs[i];
    std::lock_guard<std::mutex> lock(mutex);
    round.threads.insert(std::this_thread::get_id());
  };
  if (supervised)
    pool.RunSupervised(count, task, [] {});
  else
    pool.Run(count, task);
  for (const std::atomic<int>& n : runs) round.runs.push_back(n.load());
  return round;
}

// Rounds of rising, falling and repeated sizes on one pool, so that
// workers start in the middle of its life and sit out rounds too small
// for them.
const size_t kCounts[] = {0, 1, 2, 1, 7, 3, 64, 0, 2, 200, 1, 5, 5, 33};

TEST(WorkerPool, EveryTaskRunsOnceAndOnlyTheThreadsTheRoundsNeedStart) {
  // A thread started and ended first: a runtime that starts a helper thread
  // of its own with the first one (a sanitizer's) has started it.
  std::thread([] {}).join();
  for (bool supervised : {false, true}) {
    for (unsigned threads : {0u, 1u, 2u, 4u, 16u}) {
      SCOPED_TRACE((supervised ? "supervised, " : "") + std::to_string(threads) +
                   " threads");
      const size_t before = ProcessThreads();
      size_t most = 0;  // the most tasks a round had for the workers
      const std::unique_ptr<WorkerPool> pool =
          supervised ? std::make_unique<WorkerPool>(threads, WorkerPool::Supervised())
                     : std::make_unique<WorkerPool>(threads);
      for (size_t count : kCounts) {
        const Round round = RunRound(*pool, count, supervised);
        EXPECT_EQ(round.runs, std::vector<int>(count, 1)) << count << " tasks";
        EXPECT_LE(round.threads.size(), std::max(threads, 1u)) << count << " tasks";
        most = std::max(most, supervised || count == 0 ? count : count - 1);
        EXPECT_LE(ProcessThreads(), before + most) << count << " tasks";
      }
    }
  }
}

// Once all workers have started, many rounds of fewer tasks than workers,
// each over at once: a worker that has done a round's work and waits again
// must not take the wake-up meant for another, or the round waits for ever.
TEST(WorkerPool, ManyShortRoundsAfterALongOneAllFinish) {
  for (bool supervised : {false, true}) {
    SCOPED_TRACE(supervised ? "supervised" : "plain");
    const std::unique_ptr<WorkerPool> pool =
        supervised ? std::make_unique<WorkerPool>(4, WorkerPool::Supervised())
                   : std::make_unique<WorkerPool>(5);
    RunRound(*pool, 64, supervised);
    std::atomic<size_t> runs{0};
    const auto task = [&](size_t) { ++runs; };
    for (size_t round = 0; round < 20000; ++round) {
      if (supervised)
        pool->RunSupervised(3, task, [] {});
      else
        pool->Run(3, task);
    }
    EXPECT_EQ(runs.load(), 60000u);
  }
}

TEST(WorkerPool, TheLowestFailingTaskIsReportedAndThePoolGoesOn) {
  WorkerPool pool(8);
  for (size_t count : {1u, 3u, 50u}) {
    try {
      pool.Run(count, [&](size_t i) {
        if (i == count - 1 || i == count / 2)
          throw std::runtime_error("task " + std::to_string(i));
      });
      ADD_FAILURE() << "no error for " << count << " tasks";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "task " + std::to_string(count / 2))
          << count << " tasks";
    }
    EXPECT_EQ(RunRound(pool, count, false).runs, std::vector<int>(count, 1));
  }
}

}  // namespace
