// [S, W, SCALE, KER, T] = neighbour_affinity(D, k): distances in a local
// scale per site (the distance to its k-th nearest neighbour), the
// affinities exp(-d/s) and the scales themselves, for a dense or sparse
// N-by-N distance matrix D.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gateways/plugin_bodies.h"
#include "gateways/zel_gateway.h"
#include "host/mex_host.h"

// Sorts count doubles in place, ascending; fewer than two are left alone.
// Only the resulting order matters, so the library's introsort serves: it
// keeps O(n log n) on already-sorted or constant columns, where a quicksort
// pivoting on the first element would go quadratic.
void mysort(double* values, int count) {
  if (values == nullptr || count < 2) return;
  std::sort(values, values + count);
}

namespace {

enum { kDistances = 0, kNeighbour };
enum { kScaled = 0, kAffinity, kPairScale, kRowKernel, kRowScale, kMaxOutputs };

constexpr double kScaleFloor = 0.004;

constexpr const char* kTooFewOutputs = "Too few output arguments.";
constexpr const char* kTooManyOutputs = "Too many output arguments.";
constexpr const char* kTooFewInputs = "Too few input arguments.";
constexpr const char* kTooManyInputs = "Too many input arguments.";
constexpr const char* kNotSquare = "Distance matrix must be square";
constexpr const char* kNotRealDouble =
    "The distance matrix must be a real double matrix";
constexpr const char* kNeighbourNotInteger =
    "k must be a finite number in the 32-bit integer range";
constexpr const char* kDenseNeighbourRange =
    "k must lie in 0..N-1 for a dense distance matrix";
constexpr const char* kSparseNeighbourRange =
    "k must be at least 1 for a sparse distance matrix";
constexpr const char* kNaNDistance =
    "The distance matrix must not contain NaN";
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

// A read-only view of the distances: dense N*N column-major values, or the
// compressed columns of a sparse matrix.
struct DistanceMatrix {
  size_t n = 0;
  bool sparse = false;
  const double* values = nullptr;
  const mwIndex* rows = nullptr;         // sparse only
  const mwIndex* columnStarts = nullptr;  // sparse only, n + 1 entries

  size_t StoredCount() const {
    return sparse ? static_cast<size_t>(columnStarts[n]) : n * n;
  }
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
// scale read from it, would be arbitrary.
void CheckNoNaN(const DistanceMatrix& distances) {
  const size_t count = distances.StoredCount();
  for (size_t i = 0; i < count; ++i)
    if (std::isnan(distances.values[i])) mexErrMsgTxt(kNaNDistance);
}

// Dense scale of each site: element k of its sorted column. Only that one
// element is read, and the selection puts the same value there as a full
// sort would, in linear rather than N log N time per column.
void ComputeDenseScales(const DistanceMatrix& distances, int32_t k,
                        double* scales, const zel::CallContext& context) {
  const size_t n = distances.n;
  std::vector<double> column(n);
  for (size_t c = 0; c < n; ++c) {
    context.PollInterrupt();
    const double* source = distances.values + c * n;
    std::copy(source, source + n, column.begin());
    std::nth_element(column.begin(), column.begin() + k, column.end());
    scales[c] = column[static_cast<size_t>(k)];
  }
}

// Sparse scale of each site: the k-th smallest stored value of its column,
// its largest when it stores fewer than k, and 0 when it stores none.
void ComputeSparseScales(const DistanceMatrix& distances, int32_t k,
                         double* scales, const zel::CallContext& context) {
  std::vector<double> column;
  for (size_t c = 0; c < distances.n; ++c) {
    context.PollInterrupt();
    const size_t begin = static_cast<size_t>(distances.columnStarts[c]);
    const size_t end = static_cast<size_t>(distances.columnStarts[c + 1]);
    if (begin == end) continue;  // the buffer came zero-filled
    column.assign(distances.values + begin, distances.values + end);
    mysort(column.data(), static_cast<int>(column.size()));
    const size_t rank = std::min(static_cast<size_t>(k), column.size());
    scales[c] = column[rank - 1];
  }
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

// Pointers to the stored values of the requested outputs; null for those
// not requested.
struct OutputValues {
  double* of[kMaxOutputs] = {nullptr, nullptr, nullptr, nullptr, nullptr};
};

// An output of the input's shape and, when sparse, its pattern of stored
// entries; the values are all written afterwards. It is built rather than
// copied from the input: Octave 7.3 loses a block on every copy of an input
// whose dimensions have been read.
mxArray* NewOutputLike(const mxArray* input, const DistanceMatrix& distances) {
  const mwSize n = static_cast<mwSize>(distances.n);
  if (!distances.sparse) return mxCreateDoubleMatrix(n, n, mxREAL);
  mxArray* output = mxCreateSparse(n, n, mxGetNzmax(input), mxREAL);
  std::copy(distances.columnStarts, distances.columnStarts + distances.n + 1,
            mxGetJc(output));
  std::copy(distances.rows, distances.rows + distances.StoredCount(),
            mxGetIr(output));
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

void WriteEntry(size_t at, double d, double rowScale, double columnScale,
                bool sparse, const OutputValues& out) {
  const double s = PairScale(rowScale, columnScale);
  const bool needRowScale = out.of[kRowKernel] || out.of[kRowScale];
  const double t = needRowScale ? RowScale(rowScale, sparse) : 0.0;
  out.of[kScaled][at] = d / s;
  if (out.of[kAffinity]) out.of[kAffinity][at] = std::exp(-(d / s));
  if (out.of[kPairScale]) out.of[kPairScale][at] = s;
  if (out.of[kRowKernel]) out.of[kRowKernel][at] = std::exp(-d / t) / std::sqrt(t);
  if (out.of[kRowScale]) out.of[kRowScale][at] = t;
}

void WriteDenseOutputs(const DistanceMatrix& distances, const double* scales,
                       const OutputValues& out, const zel::CallContext& context) {
  const size_t n = distances.n;
  for (size_t c = 0; c < n; ++c) {
    context.PollInterrupt();
    for (size_t r = 0; r < n; ++r) {
      const size_t at = c * n + r;
      WriteEntry(at, distances.values[at], scales[r], scales[c], false, out);
    }
  }
}

void WriteSparseOutputs(const DistanceMatrix& distances, const double* scales,
                        const OutputValues& out,
                        const zel::CallContext& context) {
  for (size_t c = 0; c < distances.n; ++c) {
    context.PollInterrupt();
    const size_t end = static_cast<size_t>(distances.columnStarts[c + 1]);
    for (size_t at = static_cast<size_t>(distances.columnStarts[c]); at < end;
         ++at) {
      const size_t r = static_cast<size_t>(distances.rows[at]);
      WriteEntry(at, distances.values[at], scales[r], scales[c], true, out);
    }
  }
}

}  // namespace

void NeighbourAffinity(int nlhs, mxArray* plhs[], int nrhs,
                       const mxArray* prhs[], const zel::CallContext& context) {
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
  if (distances.sparse)
    ComputeSparseScales(distances, k, scales.data(), context);
  else
    ComputeDenseScales(distances, k, scales.data(), context);

  const OutputValues outputs = CreateOutputs(nlhs, owned, input, distances);
  if (distances.sparse)
    WriteSparseOutputs(distances, scales.data(), outputs, context);
  else
    WriteDenseOutputs(distances, scales.data(), outputs, context);
  owned.HandOver(plhs);
}
