// Stretch case: one dense image (N = 10000, K = 10) whose per-site affinity
// sums are split over T threads by groups of topics. Each thread adds its
// own topics' entries of the column along their ascending site lists, so
// every sum keeps the plain order; the calling thread then finishes the
// site (per-topic steps, draw, label change) while the others wait at a
// barrier. The labels are checked against ZelSamplerType::Run's.
#include <atomic>
#include <thread>
#include <vector>

#include "base/standalone_mx.h"
#include "sampler/zel_sampler.h"
#include "sampler/zel_sweep_kernels.h"
#include "targets_common.h"

using namespace zel_bench;

namespace {

const size_t kSites = 10000;
const unsigned kTopics = 10;

void SetUp(ZelSamplerType& s, const mxArray* A) {
  const std::vector<double> alpha(kTopics, 1.0);
  const std::vector<double> labels = InitialLabels(kSites, kTopics, 0, 5);
  s.SetSeed(77);
  s.SetPriorHyperParameters(alpha.data(), kTopics);
  s.SetAffinityMatrix(A);
  s.SetInitialState(labels.data(), kSites);
}

// A barrier for a fixed set of spinning threads.
class SpinBarrier {
 public:
  explicit SpinBarrier(unsigned count) : count_(count) {}
  void Wait() {
    const unsigned round = round_.load();
    if (arrived_.fetch_add(1) + 1 == count_) {
      arrived_ = 0;
      round_.fetch_add(1);
    } else {
      while (round_.load() == round) {
      }
    }
  }

 private:
  const unsigned count_;
  std::atomic<unsigned> arrived_{0};
  std::atomic<unsigned> round_{0};
};

// One sweep of `s` with the sums split over `threads` threads.
void SplitSweep(ZelSamplerType& s, unsigned threads) {
  zel_kernels::TopicSiteLists lists;
  lists.Build(s.labels, kTopics);
  SpinBarrier summed(threads), finished(threads);
  zel_kernels::TopicValues values;
  auto sumGroup = [&](unsigned group, unsigned i) {
    for (unsigned k = group; k < kTopics; k += threads)
      s.condValues[k] = lists.SumTopic(s.affinityColumns[i], k);
  };
  std::vector<std::thread> helpers;
  for (unsigned g = 1; g < threads; ++g)
    helpers.emplace_back([&, g] {
      for (unsigned i = 0; i < kSites; ++i) {
        sumGroup(g, i);
        summed.Wait();
        finished.Wait();
      }
    });
  for (unsigned i = 0; i < kSites; ++i) {
    const unsigned z = s.labels[i];
    --s.topicCounts[z];
    sumGroup(0, i);
    summed.Wait();
    s.condValues[z] -= s.diagonalAffinities[i];
    zel_kernels::TopicSteps steps;
    values.Reset(s.topicCounts.data(), s.alpha.data(), nullptr, 0.0, kTopics);
    steps.values = &values;
    steps.mean = true;
    steps.factors = s.condValues.data();
    steps.cumulative = s.cumulativeDist.data();
    const zel_kernels::Cumulated total = zel_kernels::RunTopicSteps(steps, kTopics);
    double u = (*s.uniformSource)();
    while (!(u < 1.0)) u = (*s.uniformSource)();
    const unsigned topic =
        zel_kernels::SearchUnnormalised(s.cumulativeDist.data(), total, kTopics, u);
    if (topic != z) lists.Move(i, z, topic);
    s.labels[i] = topic;
    ++s.topicCounts[topic];
    finished.Wait();
  }
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = Quick(argc, argv) ? 1 : 2;
  const unsigned threads = std::min({UsableCores(), kTopics, 4u});
  mxArray* A = mxCreateDoubleMatrix(kSites, kSites, mxREAL);
  FillAffinity(mxGetPr(A), kSites, 0, 9);
  ZelSamplerType one, split;
  SetUp(one, A);
  SetUp(split, A);
  double best = 1e300, bestSplit = 1e300;
  for (int r = 0; r < repeats; ++r) {
    best = std::min(best, Fastest(1, [&] { one.Run(); }));
    bestSplit = std::min(bestSplit, Fastest(1, [&] { SplitSweep(split, threads); }));
    if (one.labels != split.labels) {
      std::fprintf(stderr, "the split sweep drew other labels\n");
      return 1;
    }
  }
  Figure("stretch.threads", threads);
  Figure("stretch.one", best);
  Figure("stretch.many", bestSplit);
  mxDestroyArray(A);
  return 0;
}
