// How a pipeline step hands out work that may run on several threads: a
// function that runs task(0) .. task(count - 1), each once, and returns when
// all have finished. The caller (a plug-in body) backs it with the call's
// worker pool; tests with a plain loop. Every task writes only its own
// results, so the results never depend on how many threads run them.
#ifndef ZEL_PIPELINE_PARALLEL_H
#define ZEL_PIPELINE_PARALLEL_H

#include <cstddef>
#include <functional>

namespace zel_pipeline {

typedef std::function<void(size_t count, const std::function<void(size_t)>& task)>
    ParallelFor;

// One task after the other on the calling thread.
inline void Serially(size_t count, const std::function<void(size_t)>& task) {
  for (size_t i = 0; i < count; ++i) task(i);
}

}  // namespace zel_pipeline

#endif
