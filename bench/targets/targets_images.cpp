// zel_sample_images on 8 images without visual words (dense, N = 400,
// K = 6, the Gaussian term on): one thread against T threads. Beside it,
// what bounds that speed-up in the same run: the call's work outside the
// sweeps (its set-up runs image after image), the images' sweeps alone on
// min(T, 8) threads of their own, one image each, with nothing else of the
// call around them, and the reading of their affinities on as many.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "base/standalone_mx_testing.h"
#include "base/zel_log.h"
#include "sampler/zel_sampler.h"
#include "targets_common.h"

using namespace zel_bench;
using namespace zel_standalone;

namespace {

const unsigned kImages = 8;
const size_t kSites = 400;
const unsigned kTopics = 6;
const unsigned kDimension = 5;
const size_t kSchedule = 3;  // the one input the images share, not a cell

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

// The images' sweeps alone, the samplers set up as the call sets them up
// and each image swept by its own thread, `threads` at a time.
double TimeBareSweeps(unsigned threads, double sweeps, int repeats) {
  std::vector<mxArray*> inputs = Inputs(sweeps);
  std::ostringstream unread;  // the set-up's log lines
  const ScopedLog quiet(unread.rdbuf());
  std::vector<std::unique_ptr<ZelSamplerType>> samplers;
  for (unsigned i = 0; i < kImages; ++i) {
    std::vector<const mxArray*> image(inputs.size());
    for (size_t j = 0; j < inputs.size(); ++j)
      image[j] = j == kSchedule ? inputs[j] : mxGetCell(inputs[j], i);
    samplers.push_back(std::make_unique<ZelSamplerType>());
    SetUpSampler(static_cast<int>(image.size()), image.data(), *samplers.back());
  }
  const double seconds =
      FastestShared(threads, kImages, repeats, [&](unsigned, size_t i) {
        for (int sweep = 0; sweep < sweeps; ++sweep) samplers[i]->Run();
      });
  samplers.clear();
  for (mxArray* input : inputs) mxDestroyArray(input);
  return seconds;
}

// Every image's affinities read `sweeps` times, as its sweeps read them,
// with the images split over `threads` threads: the memory traffic of the
// sweeps alone.
double TimeReadingAffinities(unsigned threads, double sweeps, int repeats) {
  std::vector<std::vector<double>> images(kImages, std::vector<double>(kSites * kSites));
  for (unsigned i = 0; i < kImages; ++i) FillAffinity(images[i].data(), kSites, 20, i);
  std::vector<double> sums(kImages);
  const double seconds =
      FastestShared(threads, kImages, repeats, [&](unsigned, size_t i) {
        for (int sweep = 0; sweep < sweeps; ++sweep) {
          double total[8] = {0};
          const std::vector<double>& a = images[i];
          for (size_t j = 0; j + 8 <= a.size(); j += 8)
            for (int k = 0; k < 8; ++k) total[k] += a[j + k];
          sums[i] += total[0] + total[7];
        }
      });
  for (double sum : sums) loopSink = sum;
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
  const unsigned used = std::min<unsigned>(UsableCores(), kImages);
  Figure("images.used", used);
  Figure("images.sweeps_alone", TimeBareSweeps(used, sweeps, 3));
  Figure("images.read_alone", TimeReadingAffinities(used, sweeps, 3));
  return 0;
}
