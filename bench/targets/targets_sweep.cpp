// The sweep of one image, dense and sparse: the faster exact kernels
// (ZelSamplerType::Run) against the plain form (zel_plain::Run), and, for
// the dense matrices, a streaming read of A with many accumulators and one
// ordered add chain over A, all on the same data in the same run. Beside
// them, what no form of the sweep can leave out: every stored value read
// once with its row's label (the loop without the scatter), and the
// per-site steps after the sums (a sweep that sums next to nothing).
#include <memory>
#include <vector>

#include "base/standalone_mx.h"
#include "sampler/zel_sampler.h"
#include "targets_common.h"

namespace {

using namespace zel_bench;

struct ArrayDeleter {
  void operator()(mxArray* array) const { mxDestroyArray(array); }
};
typedef std::unique_ptr<mxArray, ArrayDeleter> Array;

void SetUp(ZelSamplerType& s, const mxArray* A, unsigned K,
           const std::vector<double>& labels) {
  const std::vector<double> alpha(K, 1.0);
  s.SetSeed(2024);
  s.SetPriorHyperParameters(alpha.data(), K);
  s.SetAffinityMatrix(A);
  s.SetInitialState(labels.data(), static_cast<unsigned>(labels.size()));
}

// The fastest sweep of each form. Both samplers start alike and, being
// bit-identical, stay alike, so each repetition times the same labels.
void TimeSweeps(const std::string& name, const mxArray* A, unsigned K, unsigned run,
                int repeats) {
  const size_t n = mxGetN(A);
  const std::vector<double> labels = InitialLabels(n, K, run, K + n);
  ZelSamplerType fast, plain;
  SetUp(fast, A, K, labels);
  SetUp(plain, A, K, labels);
  double fastest = 1e300, plainest = 1e300;
  for (int r = 0; r < repeats; ++r) {
    fastest = std::min(fastest, Fastest(1, [&] { fast.Run(); }));
    plainest = std::min(plainest, Fastest(1, [&] { zel_plain::Run(plain); }));
  }
  if (fast.labels != plain.labels) {
    std::fprintf(stderr, "%s: the two forms disagree\n", name.c_str());
    std::exit(1);
  }
  Figure(name + ".fast", fastest);
  Figure(name + ".plain", plainest);
}

// Reads every value once, with sixteen independent sums.
double StreamingRead(const double* values, size_t count) {
  double sums[16] = {0};
  size_t t = 0;
  for (; t + 16 <= count; t += 16)
    for (int a = 0; a < 16; ++a) sums[a] += values[t + a];
  for (; t < count; ++t) sums[0] += values[t];
  double total = 0;
  for (double s : sums) total += s;
  return total;
}

// One sum, each value added to the previous result.
double OrderedChain(const double* values, size_t count) {
  double sum = 0;
  for (size_t t = 0; t < count; ++t) sum += values[t];
  return sum;
}

volatile double sink;
volatile unsigned labelSink;

// The sparse sweep's loop without the scatter: every stored value and the
// label at its row read once, into independent sums, no add waiting on a
// store.
void ReadStoredWithLabels(const mxArray* A, const std::vector<unsigned char>& labels) {
  const double* values = mxGetPr(A);
  const mwIndex* rows = mxGetIr(A);
  const size_t count = mxGetJc(A)[mxGetN(A)];
  double sums[16] = {0};
  unsigned seen[4] = {0, 0, 0, 0};
  size_t t = 0;
  for (; t + 16 <= count; t += 16)
    for (int a = 0; a < 16; ++a) {
      sums[a] += values[t + a];
      seen[a & 3] += labels[rows[t + a]];
    }
  for (; t < count; ++t) sums[0] += values[t], seen[0] += labels[rows[t]];
  double total = 0;
  for (double s : sums) total += s;
  sink = total;
  labelSink = seen[0] + seen[1] + seen[2] + seen[3];
}

void TimeReads(const std::string& name, const mxArray* A, int repeats) {
  const double* values = mxGetPr(A);
  const size_t count = mxGetM(A) * mxGetN(A);
  Figure(name + ".stream",
         Fastest(repeats, [&] { sink = StreamingRead(values, count); }));
  Figure(name + ".chain", Fastest(repeats, [&] { sink = OrderedChain(values, count); }));
}

// The fastest sweep over a matrix of the diagonal and one neighbour per
// column: its affinity sums are next to nothing, so it times the per-site
// steps (the counts, the K topics' steps, the draw, the search).
void TimeSiteSteps(const std::string& name, size_t n, unsigned K, int repeats) {
  Array A(mxCreateSparse(n, n, 2 * n, mxREAL));
  double* pr = mxGetPr(A.get());
  mwIndex* ir = mxGetIr(A.get());
  mwIndex* jc = mxGetJc(A.get());
  for (size_t c = 0; c < n; ++c) {
    const size_t neighbour = (c + 1) % n;
    jc[c] = 2 * c;
    ir[2 * c] = std::min(c, neighbour);
    ir[2 * c + 1] = std::max(c, neighbour);
    pr[2 * c] = pr[2 * c + 1] = 1.0;
  }
  jc[n] = 2 * n;
  ZelSamplerType s;
  SetUp(s, A.get(), K, InitialLabels(n, K, 0, K + n));
  Figure(name + ".steps", Fastest(repeats, [&] { s.Run(); }));
}

void TimeStoredReads(const std::string& name, const mxArray* A, unsigned K, int repeats) {
  const std::vector<double> initial = InitialLabels(mxGetN(A), K, 0, K);
  const std::vector<unsigned char> labels(initial.begin(), initial.end());
  Figure(name + ".read", Fastest(repeats, [&] { ReadStoredWithLabels(A, labels); }));
}

Array DenseAffinity(size_t n, unsigned run) {
  Array A(mxCreateDoubleMatrix(n, n, mxREAL));
  FillAffinity(mxGetPr(A.get()), n, run, 7 + run);
  return A;
}

// `stored` entries per column at random rows, the diagonal among them.
Array SparseAffinity(size_t n, unsigned stored) {
  Array A(mxCreateSparse(n, n, n * stored, mxREAL));
  double* pr = mxGetPr(A.get());
  mwIndex* ir = mxGetIr(A.get());
  mwIndex* jc = mxGetJc(A.get());
  Random random(stored);
  std::vector<mwIndex> rows;
  size_t t = 0;
  for (size_t c = 0; c < n; ++c) {
    jc[c] = t;
    rows.assign(1, c);
    while (rows.size() < stored) rows.push_back(random.Below(static_cast<unsigned>(n)));
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (mwIndex r : rows) {
      ir[t] = r;
      pr[t++] = r == static_cast<mwIndex>(c) ? 1.0 : 0.01 + 0.99 * random.Uniform();
    }
  }
  jc[n] = t;
  return A;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = Quick(argc, argv);
  const int repeats = quick ? 2 : 5;
  for (size_t n : {size_t(1000), size_t(4000)}) {
    const std::string size = std::to_string(n);
    for (unsigned run : {0u, 16u}) {
      const Array A = DenseAffinity(n, run);
      const std::string labels = run == 0 ? "random" : "runs";
      if (run == 0) TimeReads("dense.N" + size, A.get(), repeats + 2);
      for (unsigned K : {5u, 10u})
        TimeSweeps("dense.N" + size + ".K" + std::to_string(K) + "." + labels, A.get(), K,
                   run, repeats);
      if (run == 0) TimeSweeps("dense.N" + size + ".K50.random", A.get(), 50, 0, repeats);
    }
  }
  for (size_t n : {size_t(1000), size_t(100000)})
    TimeSiteSteps((n == 1000 ? "dense.N" : "sparse.N") + std::to_string(n) + ".K10", n,
                  10, repeats + 2);
  for (unsigned stored : {10u, 50u}) {
    const Array A = SparseAffinity(100000, stored);
    TimeStoredReads("sparse.N100000.S" + std::to_string(stored), A.get(), 10,
                    repeats + 1);
    for (unsigned K : {10u, 50u})
      TimeSweeps("sparse.N100000.S" + std::to_string(stored) + ".K" + std::to_string(K),
                 A.get(), K, 0, quick ? 2 : 3);
  }
  return 0;
}
