// The work of neighbour_affinity, apart from its argument checks and its
// outputs' creation: the per-site scales and the entries of the outputs.
// Every column is computed whole by one thread, so the results do not
// depend on the pool's size.
#ifndef ZEL_TOOLS_NEIGHBOUR_AFFINITY_KERNELS_H
#define ZEL_TOOLS_NEIGHBOUR_AFFINITY_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "base/call_context.h"
#include "gateways/zel_worker_pool.h"
#include "base/mex_host.h"

namespace zel_affinity {

enum { kScaled = 0, kAffinity, kPairScale, kRowKernel, kRowScale, kMaxOutputs };

// A read-only view of the distances: dense N*N column-major values, or the
// compressed columns of a sparse matrix.
struct DistanceMatrix {
  size_t n = 0;
  bool sparse = false;
  const double* values = nullptr;
  const mwIndex* rows = nullptr;          // sparse only
  const mwIndex* columnStarts = nullptr;  // sparse only, n + 1 entries

  size_t StoredCount() const {
    return sparse ? static_cast<size_t>(columnStarts[n]) : n * n;
  }
};

// Pointers to the stored values of the requested outputs; null for those
// not requested.
struct OutputValues {
  double* of[kMaxOutputs] = {nullptr, nullptr, nullptr, nullptr, nullptr};
};

// The scale of every site into `scales` (N zeros on entry).
void ComputeDenseScales(const DistanceMatrix& distances, int32_t k, double* scales,
                        zel::WorkerPool& pool, const zel::CallContext& context);
void ComputeSparseScales(const DistanceMatrix& distances, int32_t k, double* scales,
                         zel::WorkerPool& pool, const zel::CallContext& context);

// Every entry of every requested output.
void WriteDenseOutputs(const DistanceMatrix& distances, const double* scales,
                       const OutputValues& out, zel::WorkerPool& pool,
                       const zel::CallContext& context);
void WriteSparseOutputs(const DistanceMatrix& distances, const double* scales,
                        const OutputValues& out, zel::WorkerPool& pool,
                        const zel::CallContext& context);

}  // namespace zel_affinity

#endif
