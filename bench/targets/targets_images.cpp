// zel_sample_images on 8 images without visual words (dense, N = 600,
// K = 6, the Gaussian term on): one thread against T threads.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "base/standalone_mx_testing.h"
#include "targets_common.h"

using namespace zel_bench;
using namespace zel_standalone;

namespace {

const unsigned kImages = 8;
const size_t kSites = 400;
const unsigned kTopics = 6;
const unsigned kDimension = 5;

std::vector<mxArray*> Inputs(double sweeps) {
  std::vector<mxArray*> A, X, alpha, C, si, lambda, words, V, eta, seed;
  for (unsigned i = 0; i < kImages; ++i) {
    mxArray* a = mxCreateDoubleMatrix(kSites, kSites, mxREAL);
    FillAffinity(mxGetPr(a), kSites, 20, i);
    A.push_back(a);
    Random random(i);
    std::vector<double> x(kSites * kDimension);
    for (size_t t = 0; t < x.size(); ++t)
      x[t] = (t % kSites) / 100 + 0.5 * random.Uniform();
    X.push_back(DenseMatrix(kSites, kDimension, x));
    alpha.push_back(Row(std::vector<double>(kTopics, 1.0)));
    C.push_back(Column(InitialLabels(kSites, kTopics, 20, i)));
    si.push_back(Empty());
    lambda.push_back(Row(std::vector<double>(kTopics, 0.3)));
    words.push_back(Empty());
    V.push_back(Scalar(0));
    eta.push_back(Scalar(0));
    seed.push_back(Scalar(10 + i));
  }
  return {CellRow(A), CellRow(X),   CellRow(alpha),  Row({sweeps}),
          CellRow(C), CellRow(si),  CellRow(lambda), CellRow(words),
          CellRow(V), CellRow(eta), CellRow(seed)};
}

double TimeCall(const char* threads, double sweeps, std::vector<double>& labels) {
  setenv("TOPICSEG_THREADS", threads, 1);
  std::vector<mxArray*> inputs = Inputs(sweeps);
  std::unique_ptr<Call> call;
  const double seconds = TimedCall([&] {
    call = std::make_unique<Call>(2, std::move(inputs));
    return call.get();
  });
  labels = Values(mxGetCell(call->output(0), 0));
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const double sweeps = Quick(argc, argv) ? 20 : 50;
  setenv("TOPICSEG_LOG", "quiet", 1);
  // The dump file of a process of its own, never the shared default.
  const std::string dump = "/tmp/topicseg-bench-dump-" + std::to_string(getpid());
  setenv("TOPICSEG_DUMP_FILE", dump.c_str(), 1);
  const std::string threads = std::to_string(UsableCores());
  std::vector<double> one, many;
  const double serial = TimeCall("1", sweeps, one);
  const double parallel = TimeCall(threads.c_str(), sweeps, many);
  unlink(dump.c_str());
  if (one != many) {
    std::fprintf(stderr, "the thread count changed the labels\n");
    return 1;
  }
  Figure("images.threads", std::atof(threads.c_str()));
  Figure("images.no_sweep", TimeCall("1", 0, one));
  Figure("images.one", serial);
  Figure("images.many", parallel);
  return 0;
}
