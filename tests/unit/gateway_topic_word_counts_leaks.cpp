// Every error path of topic_word_counts leaves nothing behind, including a
// host that refuses the output after the words and labels were converted.
#include <cmath>
#include <vector>

#include "gateway_leak_check.h"

namespace {

using namespace zel_standalone;
using zel_leaks::FailingCall;

// Four samples whose words reach 3 and whose labels reach 2, so the default V and K just admit
// them and each case below breaks one thing.
std::vector<mxArray*> Inputs(double V = 3, double K = 2) {
  return {Column({1, 2, 2, 3}), Column({1, 1, 2, 2}), Scalar(V), Scalar(K)};
}

TEST(TopicWordCountsLeaks, EveryRefusalLeavesNothingBehind) {
  // With V=1 or K=1 some words or labels also fall out of range; the expected messages require the
  // checks on V and K to come first.
  const std::vector<FailingCall> cases = {
      {"inputs", 1, [] { return zel_leaks::FirstOf(Inputs(), 3); },
       "Three inputs required"},
      {"outputs", 2, [] { return Inputs(); }, "One output required"},
      {"words row", 1,
       [] {
         return zel_leaks::Replace(Inputs(), 0, Row({1, 2, 2, 3}));
       },
       "The visual words should be contained in a column vector."},
      {"labels", 1,
       [] {
         // Still four elements, so the shape is refused and not the count.
         return zel_leaks::Replace(Inputs(), 1, DenseMatrix(2, 2, {1, 1, 1, 1}));
       },
       "Incompatible dimensions for the segmentation labels"},
      {"V", 1, [] { return Inputs(1, 2); }, "We should have at least visual words"},
      {"K", 1, [] { return Inputs(3, 1); }, "We should have at least two topics"},
      {"V not a number", 1, [] { return Inputs(NAN, 2); }, "V must be a number"},
      {"word outside", 1,
       [] {
         return zel_leaks::Replace(Inputs(), 0, Column({1, 4, 2, 3}));
       },
       "Every visual word must lie in 1..V"},
      {"label outside", 1,
       [] {
         return zel_leaks::Replace(Inputs(), 1, Column({1, 3, 2, 2}));
       },
       "Every segmentation label must lie in 1..K"},
  };
  for (const FailingCall& c : cases) zel_leaks::ExpectCleanFailure(c);
}

// 10,000 counts cannot fit in 1024 bytes, while the four words and four labels do, at 32 bytes
// each as doubles. So only the output meets the limit.
TEST(TopicWordCountsLeaks, HostRefusingTheOutputLeavesNothingBehind) {
  zel_leaks::ExpectCleanFailure({"100 by 100 counts", 1, [] { return Inputs(100, 100); },
                                 zel_leaks::kHostOutOfMemory, 1024});
}

}  // namespace
