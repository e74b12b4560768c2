// The visual-words-only build of the sampler: a topic model over the words
// alone, which reads neither the affinities nor the Gaussians.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <boost/math/special_functions/gamma.hpp>
#include <gtest/gtest.h>

#include "core_sampler_fixtures.h"
#include "sampler/zel_messages.h"

namespace {

using zel_test::Image;
using zel_test::ImageInputs;
using zel_test::SetUpImage;
using zel_test::SharedTable;

// Exercises the sampler on small images whose affinities, words, pseudo-counts and seeds are fixed
// by WordImage, which the tests then alter field by field. Each image goes through SetUpImage
// before anything else. Tests that sweep with words or form conditionals then attach the sampler
// to a SharedTable of matching dictionary and topic size. Results are checked against a twin run,
// an expected message or a value worked out by hand.
const unsigned kV = 4;

ImageInputs WordImage(unsigned n, unsigned seed, const std::vector<double>& A,
                      bool sparse) {
  ImageInputs in;
  in.n = n;
  in.A = A;
  in.sparse = sparse;
  in.alpha = {0.5, 1, 2};
  in.seed = seed;
  // Labels are one-based and stay within 1..kV; sites 0 to 3 get 1, 2, 3, 1. They depend on the
  // site alone, so images of equal size carry the same words whatever their seed.
  for (unsigned i = 0; i < n; ++i) in.words.push_back((i * 5 + i / 3) % kV + 1);
  in.V = kV;
  in.eta = 0.3;
  return in;
}

TEST(LdaSampler, LabelsIgnoreTheAffinityValues) {
  const unsigned n = 15;
  std::vector<double> ones(n * n, 1.0);
  const std::vector<double> banded = zel_test::BandedAffinity(n, 4);
  // Images a1 and b1 share seed 11, a2 and b2 share seed 12, so each pair differs only in inputs
  // that must not matter.
  Image a1, a2, b1, b2;
  SetUpImage(a1, WordImage(n, 11, banded, false));
  SetUpImage(a2, WordImage(n, 12, banded, true));
  SetUpImage(b1, WordImage(n, 11, ones, false));
  ImageInputs other = WordImage(n, 12, std::vector<double>(n * n, 0.0), false);
  other.dimension = 1;  // a Gaussian term that this build fits but never reads
  for (unsigned i = 0; i < n; ++i) other.X.push_back(i * 0.1);
  other.lambda = {1, 0.5, 0};
  SetUpImage(b2, other);
  SharedTable ta(kV, 3), tb(kV, 3);
  ta.Attach(a1.sampler);
  ta.Attach(a2.sampler);
  tb.Attach(b1.sampler);
  tb.Attach(b2.sampler);
  // Both groups sweep in the same order because the second image draws from the table the first
  // has just updated.
  for (int sweep = 0; sweep < 6; ++sweep) {
    a1.sampler.Run();
    a2.sampler.Run();
    b1.sampler.Run();
    b2.sampler.Run();
    ASSERT_EQ(a1.sampler.labels, b1.sampler.labels) << "sweep " << sweep;
    ASSERT_EQ(a2.sampler.labels, b2.sampler.labels) << "sweep " << sweep;
    ASSERT_EQ(ta.counts.data, tb.counts.data);
    ASSERT_EQ(a1.sampler.ComputeLogLikelihood(), b1.sampler.ComputeLogLikelihood());
  }
  // Every site of both images is still counted exactly once after the sweeps: 2 * 15 = 30.
  EXPECT_EQ(ta.Sum(), 2 * n);
}

TEST(LdaSampler, SweepRefusals) {
  namespace m = zel_messages;
  const std::vector<double> A(9, 1.0);
  const struct {
    const char* name;
    bool words, attach, allPinned;
    const char* expected;
  } cases[] = {
      {"no words", false, false, false, m::kNoWordsInLda},
      {"no words, every site pinned", false, false, true, ""},
      {"words, no table", true, false, false, m::kTopicTablesNotReady},
      {"words and table", true, true, false, ""},
  };
  for (const auto& c : cases) {
    ImageInputs in = WordImage(3, 1, A, false);
    if (!c.words) {
      in.words.clear();
      in.V = 0;
      in.eta = 0;
    }
    // One pin per site, each to a different one of the three topics, leaves no label to draw.
    if (c.allPinned) in.si = {1, 2, 3};
    Image image;
    SetUpImage(image, in);
    SharedTable shared(kV, 3);
    if (c.attach) shared.Attach(image.sampler);
    EXPECT_EQ(zel_test::ThrownText([&] { image.sampler.Run(); }), c.expected) << c.name;
  }
}

TEST(LdaSampler, WordLabelRefusals) {
  namespace m = zel_messages;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double label;
    const char* expected;
  } cases[] = {
      {nan, m::kWordNotInDictionary},    {0.5, m::kWordNotInDictionary},
      {kV + 1, m::kWordNotInDictionary}, {0, m::kNonPositiveWord},
      {-3, m::kNonPositiveWord},         {kV, ""},
  };
  for (const auto& c : cases) {
    ImageInputs in = WordImage(3, 1, std::vector<double>(9, 1.0), false);
    // Only the middle site's word is replaced, and the refusal is expected from set-up, before any
    // sweep. The label kV itself is the largest one accepted.
    in.words[1] = c.label;
    Image image;
    EXPECT_EQ(zel_test::ThrownText([&] { SetUpImage(image, in); }), c.expected)
        << c.label;
  }
}

TEST(LdaSampler, EmptyTopicKeepsItsPseudoCountWeight) {
  ImageInputs in = WordImage(3, 1, std::vector<double>(9, 1.0), false);
  in.alpha = {1, 2};
  in.C = {1, 1, 1};
  in.words = {1, 1, 1};
  in.V = 2;
  in.eta = 0.5;
  Image image;
  SetUpImage(image, in);
  ZelSamplerType& s = image.sampler;
  SharedTable shared(2, 2);
  shared.Attach(s);
  // Taking site 0 out leaves topic 0 with two sites, both holding word 1, which are the counts
  // used in the sums below.
  zel_test::TakeOut(s, 0);
  s.ComputeCondDist(0);
  // Topic 1: no site, no word; weight alpha_1 eta / (M_1 + V eta) = 2 * 0.5 / 1.
  EXPECT_EQ(s.topicWeights[1] * s.condValues[1], 1.0);
  // Topic 0: (2 + 1) (2 + 0.5) / (2 + 1) = 2.5.
  EXPECT_DOUBLE_EQ(s.topicWeights[0] * s.condValues[0], 2.5);
  // The two weights, 2.5 and 1, are normalised by their sum 3.5, so the last cumulative entry must
  // be exactly 1.
  EXPECT_DOUBLE_EQ(s.cumulativeDist[0], 2.5 / 3.5);
  EXPECT_EQ(s.cumulativeDist[1], 1.0);
}

TEST(LdaSampler, LikelihoodIsTheLabelTermAlone) {
  const unsigned n = 6;
  ImageInputs in = WordImage(n, 3, zel_test::BandedAffinity(n, 9), false);
  in.C = {1, 1, 2, 3, 3, 3};
  Image image;
  SetUpImage(image, in);
  using boost::math::lgamma;
  // Sum of the pseudo-counts WordImage sets: 0.5 + 1 + 2.
  const double alphaSum = 3.5;
  double expected = lgamma(alphaSum) - lgamma(n + alphaSum);
  // Sites per topic in the labels above. The comparison is exact, so the order in which these
  // terms are added matters.
  const double counts[] = {2, 1, 3};
  for (unsigned k = 0; k < 3; ++k)
    expected += lgamma(counts[k] + in.alpha[k]) - lgamma(in.alpha[k]);
  EXPECT_EQ(image.sampler.ComputeLogLikelihood(), expected);
}

}  // namespace
