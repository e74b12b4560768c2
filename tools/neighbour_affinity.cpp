// [S, W, SCALE, KER, T] = neighbour_affinity(D, k): distances in a local
// scale per site (the distance to its k-th nearest neighbour), the
// affinities exp(-d/s) and the scales themselves, for a dense or sparse
// N-by-N distance matrix D.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#ifdef __AVX2__
#include <immintrin.h>
#endif

#include "gateways/plugin_bodies.h"
#include "gateways/zel_gateway.h"
#include "gateways/zel_worker_pool.h"
#include "base/mex_host.h"
#include "neighbour_affinity_kernels.h"

// Sorts count doubles in place, ascending; fewer than two are left alone.
// Only the resulting order matters, so the library's introsort serves: it
// keeps O(n log n) on already-sorted or constant columns, where a quicksort
// pivoting on the first element would go quadratic.
void mysort(double* values, int count) {
  if (values == nullptr || count < 2) return;
  std::sort(values, values + count);
}

using namespace zel_affinity;

namespace {

enum { kDistances = 0, kNeighbour };

constexpr double kScaleFloor = 0.004;

constexpr const char* kTooFewOutputs = "Too few output arguments.";
constexpr const char* kTooManyOutputs = "Too many output arguments.";
constexpr const char* kTooFewInputs = "Too few input arguments.";
constexpr const char* kTooManyInputs = "Too many input arguments.";
constexpr const char* kNotSquare = "Distance matrix must be square";
constexpr const char* kNotRealDouble = "The distance matrix must be a real double matrix";
constexpr const char* kNeighbourNotInteger =
    "k must be a finite number in the 32-bit integer range";
constexpr const char* kDenseNeighbourRange =
    "k must lie in 0..N-1 for a dense distance matrix";
constexpr const char* kSparseNeighbourRange =
    "k must be at least 1 for a sparse distance matrix";
constexpr const char* kNaNDistance = "The distance matrix must not contain NaN";
constexpr const char* kNdDistances =
    "The distance matrix must have two dimensions: N-d arrays are not accepted";
constexpr const char* kNdNeighbour =
    "k must have two dimensions: N-d arrays are not accepted";

// A zero-filled block from the host allocator, released with the owner so
// that a call ending by an error cannot leak it.
class HostBuffer {
 public:
  explicit HostBuffer(size_t count)
      : data_(static_cast<double*>(mxCalloc(count, sizeof(double)))) {}
  ~HostBuffer() { mxFree(data_); }
  HostBuffer(const HostBuffer&) = delete;
  HostBuffer& operator=(const HostBuffer&) = delete;

  double* data() { return data_; }
  const double* data() const { return data_; }

 private:
  double* data_;
};

DistanceMatrix ReadDistances(const mxArray* array, size_t n) {
  DistanceMatrix distances;
  distances.n = n;
  distances.sparse = mxIsSparse(array);
  distances.values = mxGetPr(array);
  if (distances.sparse) {
    distances.rows = mxGetIr(array);
    distances.columnStarts = mxGetJc(array);
  }
  return distances;
}

void CheckCounts(int nlhs, int nrhs) {
  if (nlhs < 1) mexErrMsgTxt(kTooFewOutputs);
  if (nlhs > kMaxOutputs) mexErrMsgTxt(kTooManyOutputs);
  if (nrhs < 2) mexErrMsgTxt(kTooFewInputs);
  if (nrhs > 2) mexErrMsgTxt(kTooManyInputs);
}

// N is read from the first two dimensions and N*N values from the data: an
// N-d array holds a different number (none at all, for zeros(3, 3, 0)), and
// its further pages would pass through unscaled.
void CheckTwoDimensions(const mxArray* prhs[]) {
  if (mxGetNumberOfDimensions(prhs[kDistances]) > 2) mexErrMsgTxt(kNdDistances);
  if (mxGetNumberOfDimensions(prhs[kNeighbour]) > 2) mexErrMsgTxt(kNdNeighbour);
}

// N, once the first two dimensions agree.
size_t SquareSize(const mxArray* array) {
  const mwSize* dimensions = mxGetDimensions(array);
  if (dimensions[0] != dimensions[1]) mexErrMsgTxt(kNotSquare);
  return static_cast<size_t>(dimensions[0]);
}

// Any other class would be misread as doubles, and an imaginary part
// would be silently dropped.
void CheckRealDouble(const mxArray* array) {
  if (mxGetClassID(array) != mxDOUBLE_CLASS || mxIsComplex(array))
    mexErrMsgTxt(kNotRealDouble);
}

// k truncated toward zero. A value that does not fit in 32 bits has no
// defined conversion, and a rank outside the column would read past its
// end. With no sites there is no column to read, so k is not used at all.
int32_t NeighbourRank(const mxArray* array, const DistanceMatrix& distances) {
  if (distances.n == 0) return 0;
  const double truncated = std::trunc(mxGetScalar(array));
  if (!(truncated >= INT32_MIN && truncated <= INT32_MAX))
    mexErrMsgTxt(kNeighbourNotInteger);
  const int32_t k = static_cast<int32_t>(truncated);
  if (distances.sparse) {
    if (k < 1) mexErrMsgTxt(kSparseNeighbourRange);
  } else if (k < 0 || static_cast<size_t>(k) >= distances.n) {
    mexErrMsgTxt(kDenseNeighbourRange);
  }
  return k;
}

// NaN compares false with everything, so the order of its column, and the
// scale read from it, would be arbitrary. Blocks of values are tested
// without a branch per value.
void CheckNoNaN(const DistanceMatrix& distances) {
  constexpr size_t kBlock = 4096;
  const size_t count = distances.StoredCount();
  const double* values = distances.values;
  for (size_t begin = 0; begin < count; begin += kBlock) {
    const size_t end = std::min(count, begin + kBlock);
    bool unordered = false;
    for (size_t i = begin; i < end; ++i) unordered |= values[i] != values[i];
    if (unordered) mexErrMsgTxt(kNaNDistance);
  }
}

constexpr size_t kColumnsPerBlock = 16;

size_t ColumnBlocks(size_t n) { return (n + kColumnsPerBlock - 1) / kColumnsPerBlock; }

// Columns are handed to the pool in blocks, a few blocks per thread at a
// time; the calling thread polls for an interrupt between those rounds and
// once more after the last, so that an interrupt during the last round
// ends the call before the next phase (or the host's copy of the outputs)
// begins.
void ForColumnBlocks(size_t n, zel::WorkerPool& pool, const zel::CallContext& context,
                     const std::function<void(size_t, size_t)>& columns) {
  const size_t blocks = ColumnBlocks(n);
  const size_t perRound = 4 * static_cast<size_t>(pool.threads());
  for (size_t first = 0; first < blocks; first += perRound) {
    context.PollInterrupt();
    pool.Run(std::min(perRound, blocks - first), [&](size_t b) {
      const size_t begin = (first + b) * kColumnsPerBlock;
      columns(begin, std::min(n, begin + kColumnsPerBlock));
    });
  }
  context.PollInterrupt();
}

// Beyond this rank the selection below would shift too much; the library's
// selection takes over.
constexpr size_t kSelectionLimit = 64;

// Element k of the column sorted ascending. The k + 1 smallest values seen
// so far are kept sorted; a value not below the largest of them is passed
// over at once. At the end they are the k + 1 smallest of the column, so
// the largest is the value a full sort puts at k (equal values are
// interchangeable; the two zeros compare equal too, and a zero scale is
// floored alike whatever its sign).
double KthSmallest(const double* values, size_t n, size_t k, std::vector<double>& kept) {
  if (k >= kSelectionLimit) {
    kept.assign(values, values + n);
    std::nth_element(kept.begin(), kept.begin() + k, kept.end());
    return kept[k];
  }
  kept.assign(values, values + k + 1);
  std::sort(kept.begin(), kept.end());
  double largest = kept[k];
  for (size_t j = k + 1; j < n; ++j) {
    const double value = values[j];
    if (!(value < largest)) continue;
    size_t at = k;
    for (; at > 0 && kept[at - 1] > value; --at) kept[at] = kept[at - 1];
    kept[at] = value;
    largest = kept[k];
  }
  return largest;
}

// The pair scale: geometric mean of the two sites' scales, floored. The
// floor is tested as 0.004 > value so that NaN passes through.
double PairScale(double rowScale, double columnScale) {
  const double s = std::sqrt(rowScale * columnScale);
  return kScaleFloor > s ? kScaleFloor : s;
}

// The row site's own scale, floored: |sigma| as sqrt(sigma^2) for dense
// input, sigma itself for sparse input.
double RowScale(double rowScale, bool sparse) {
  const double t = sparse ? rowScale : std::sqrt(rowScale * rowScale);
  return kScaleFloor > t ? kScaleFloor : t;
}

// An output of the input's shape and, when sparse, its pattern of stored
// entries; the values are all written afterwards, so a dense output starts
// uninitialised. It is built rather than copied from the input: Octave 7.3
// loses a block on every copy of an input whose dimensions have been read,
// and a copy of a dense input would only be overwritten.
mxArray* NewOutputLike(const mxArray* input, const DistanceMatrix& distances) {
  const mwSize n = static_cast<mwSize>(distances.n);
  if (!distances.sparse) return mxCreateUninitNumericMatrix(n, n, mxDOUBLE_CLASS, mxREAL);
  mxArray* output = mxCreateSparse(n, n, mxGetNzmax(input), mxREAL);
  std::copy(distances.columnStarts, distances.columnStarts + distances.n + 1,
            mxGetJc(output));
  std::copy(distances.rows, distances.rows + distances.StoredCount(), mxGetIr(output));
  return output;
}

OutputValues CreateOutputs(int nlhs, CallOutputs& owned, const mxArray* input,
                           const DistanceMatrix& distances) {
  OutputValues outputs;
  for (int i = 0; i < nlhs; ++i) {
    owned.Set(i, NewOutputLike(input, distances));
    outputs.of[i] = mxGetPr(owned.Get(i));
  }
  return outputs;
}

void WriteEntry(size_t at, double d, double rowScale, double columnScale, bool sparse,
                const OutputValues& out) {
  const double s = PairScale(rowScale, columnScale);
  const bool needRowScale = out.of[kRowKernel] || out.of[kRowScale];
  const double t = needRowScale ? RowScale(rowScale, sparse) : 0.0;
  out.of[kScaled][at] = d / s;
  if (out.of[kAffinity]) out.of[kAffinity][at] = std::exp(-(d / s));
  if (out.of[kPairScale]) out.of[kPairScale][at] = s;
  if (out.of[kRowKernel]) out.of[kRowKernel][at] = std::exp(-d / t) / std::sqrt(t);
  if (out.of[kRowScale]) out.of[kRowScale][at] = t;
}

// Outputs 1 to 3 of rows [0, n) of a dense column: the pair scale and
// the scaled distance four rows at a time where the machine has AVX2, the
// same correctly rounded square root, comparison and division as
// PairScale and WriteEntry.
void WriteDenseScaled(const double* d, const double* scales, double columnScale, size_t n,
                      double* scaled, double* pairScale) {
  size_t r = 0;
#ifdef __AVX2__
  const __m256d floor = _mm256_set1_pd(kScaleFloor);
  const __m256d column = _mm256_set1_pd(columnScale);
  for (; r + 4 <= n; r += 4) {
    __m256d s = _mm256_sqrt_pd(_mm256_mul_pd(_mm256_loadu_pd(scales + r), column));
    s = _mm256_blendv_pd(s, floor, _mm256_cmp_pd(floor, s, _CMP_GT_OQ));
    _mm256_storeu_pd(scaled + r, _mm256_div_pd(_mm256_loadu_pd(d + r), s));
    if (pairScale) _mm256_storeu_pd(pairScale + r, s);
  }
#endif
  for (; r < n; ++r) {
    const double s = PairScale(scales[r], columnScale);
    scaled[r] = d[r] / s;
    if (pairScale) pairScale[r] = s;
  }
}

// Column c of every requested dense output. The affinity is exp(-(d/s)),
// the negated scaled distance just written.
void WriteDenseColumn(const DistanceMatrix& distances, const double* scales,
                      const OutputValues& out, size_t c) {
  const size_t n = distances.n;
  const size_t at = c * n;
  const double* d = distances.values + at;
  double* scaled = out.of[kScaled] + at;
  WriteDenseScaled(d, scales, scales[c], n, scaled,
                   out.of[kPairScale] ? out.of[kPairScale] + at : nullptr);
  if (out.of[kAffinity]) {
    double* affinity = out.of[kAffinity] + at;
    for (size_t r = 0; r < n; ++r) affinity[r] = std::exp(-scaled[r]);
  }
  if (!out.of[kRowKernel] && !out.of[kRowScale]) return;
  for (size_t r = 0; r < n; ++r) {
    const double t = RowScale(scales[r], false);
    if (out.of[kRowKernel])
      out.of[kRowKernel][at + r] = std::exp(-d[r] / t) / std::sqrt(t);
    if (out.of[kRowScale]) out.of[kRowScale][at + r] = t;
  }
}

}  // namespace

namespace zel_affinity {

// Dense scale of each site: element k of its sorted column, read in one
// pass over the column.
void ComputeDenseScales(const DistanceMatrix& distances, int32_t k, double* scales,
                        zel::WorkerPool& pool, const zel::CallContext& context) {
  const size_t n = distances.n;
  ForColumnBlocks(n, pool, context, [&](size_t begin, size_t end) {
    std::vector<double> kept;
    for (size_t c = begin; c < end; ++c)
      scales[c] = KthSmallest(distances.values + c * n, n, static_cast<size_t>(k), kept);
  });
}

// Sparse scale of each site: the k-th smallest stored value of its column,
// its largest when it stores fewer than k, and 0 when it stores none.
void ComputeSparseScales(const DistanceMatrix& distances, int32_t k, double* scales,
                         zel::WorkerPool& pool, const zel::CallContext& context) {
  ForColumnBlocks(distances.n, pool, context, [&](size_t first, size_t last) {
    std::vector<double> column;
    for (size_t c = first; c < last; ++c) {
      const size_t begin = static_cast<size_t>(distances.columnStarts[c]);
      const size_t end = static_cast<size_t>(distances.columnStarts[c + 1]);
      if (begin == end) continue;  // the buffer came zero-filled
      column.assign(distances.values + begin, distances.values + end);
      mysort(column.data(), static_cast<int>(column.size()));
      const size_t rank = std::min(static_cast<size_t>(k), column.size());
      scales[c] = column[rank - 1];
    }
  });
}

void WriteDenseOutputs(const DistanceMatrix& distances, const double* scales,
                       const OutputValues& out, zel::WorkerPool& pool,
                       const zel::CallContext& context) {
  ForColumnBlocks(distances.n, pool, context, [&](size_t begin, size_t end) {
    for (size_t c = begin; c < end; ++c) WriteDenseColumn(distances, scales, out, c);
  });
}

void WriteSparseOutputs(const DistanceMatrix& distances, const double* scales,
                        const OutputValues& out, zel::WorkerPool& pool,
                        const zel::CallContext& context) {
  ForColumnBlocks(distances.n, pool, context, [&](size_t first, size_t last) {
    for (size_t c = first; c < last; ++c) {
      const size_t end = static_cast<size_t>(distances.columnStarts[c + 1]);
      for (size_t at = static_cast<size_t>(distances.columnStarts[c]); at < end; ++at) {
        const size_t r = static_cast<size_t>(distances.rows[at]);
        WriteEntry(at, distances.values[at], scales[r], scales[c], true, out);
      }
    }
  });
}

}  // namespace zel_affinity

void NeighbourAffinity(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                       const zel::CallContext& context) {
  CheckCounts(nlhs, nrhs);
  CheckTwoDimensions(prhs);
  const mxArray* input = prhs[kDistances];
  const size_t n = SquareSize(input);
  CheckRealDouble(input);
  const DistanceMatrix distances = ReadDistances(input, n);
  const int32_t k = NeighbourRank(prhs[kNeighbour], distances);
  CheckNoNaN(distances);

  // Held until the last entry is written: an interrupted call leaves
  // nothing in the host's slots.
  CallOutputs owned(nlhs);
  HostBuffer scales(n);
  // The columns are independent: each is computed whole by one thread. A
  // small matrix starts no more threads than it has blocks of columns.
  zel::WorkerPool pool(static_cast<unsigned>(
      std::min<size_t>(zel::CallThreads(context), ColumnBlocks(n))));
  if (distances.sparse)
    ComputeSparseScales(distances, k, scales.data(), pool, context);
  else
    ComputeDenseScales(distances, k, scales.data(), pool, context);

  const OutputValues outputs = CreateOutputs(nlhs, owned, input, distances);
  if (distances.sparse)
    WriteSparseOutputs(distances, scales.data(), outputs, pool, context);
  else
    WriteDenseOutputs(distances, scales.data(), outputs, pool, context);
  owned.HandOver(plhs);
}
