// The Gibbs sweep and the conditional distribution of one site, over dense
// and sparse affinities, with and without the Gaussian and the word terms.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_sampler_fixtures.h"
#include "sampler/zel_messages.h"

namespace {

using zel_test::Image;
using zel_test::ImageInputs;
using zel_test::PutBack;
using zel_test::SetUpImage;
using zel_test::SharedTable;
using zel_test::TakeOut;

// Runs Gibbs sweeps on small images and compares the sampler with values worked out independently:
// labels recounted, word tables rebuilt, conditional distributions taken from a closed form, and
// random engines advanced by a known number of draws. A Config selects the affinity storage, the
// optional terms and the pinning, and MakeInputs turns it into repeatable inputs. With words on, a
// SharedTable must be attached after the set-up and before the first sweep. Tests that look at one
// site take it out of the counts, compute its distribution and put it back before going on.
struct Config {
  const char* name;
  bool sparse, gaussian, words, pinned;
};

// The flags follow the field order sparse, gaussian, words, pinned. The dense-against-sparse test
// uses only the dense rows and makes the sparse twin itself, so a combination is compared there
// only if it has a dense row.
const Config kConfigs[] = {
    {"dense", false, false, false, false},
    {"sparse", true, false, false, false},
    {"dense pinned", false, false, false, true},
    {"sparse pinned", true, false, false, true},
    {"dense gaussian", false, true, false, true},
    {"sparse gaussian", true, true, false, false},
    {"dense words", false, false, true, false},
    {"sparse words", true, false, true, true},
    {"dense all terms", false, true, true, true},
    {"sparse all terms", true, true, true, false},
};

const unsigned kSites = 24;
const unsigned kWordsV = 5;

// The seed goes into the inputs but does not shape the data, so two calls with different seeds
// differ only in their random draws. No C is given, which leaves the starting labels to the
// set-up; the draw counts checked below require that this does not advance the uniform engine.
ImageInputs MakeInputs(const Config& config, unsigned seed) {
  ImageInputs in;
  in.n = kSites;
  in.A = zel_test::BandedAffinity(kSites, 11);
  in.sparse = config.sparse;
  in.alpha = {0.5, 1, 1.5};
  in.seed = seed;
  if (config.pinned) {
    in.si.assign(kSites, 0.0);
    // Pins sites 0, 5, 10, 15 and 20 to topics 1, 3, 2, 1 and 3, so each topic has a pinned site
    // and 19 sites stay free.
    for (unsigned i = 0; i < kSites; i += 5) in.si[i] = 1 + i % 3;
  }
  if (config.gaussian) {
    in.dimension = 2;
    // The dimension is the outer loop because X is stored column by column. Sites fall into three
    // groups near 0, 0.3 and 0.6 with a small offset; site 4 in dimension 0 gets 0.3 + 0.01 * (12
    // % 7) = 0.35.
    for (unsigned j = 0; j < 2; ++j)
      for (unsigned i = 0; i < kSites; ++i)
        in.X.push_back((i % 3) * 0.3 + 0.01 * ((i * (j + 3)) % 7));
    in.lambda = {0.4, 0.2, 0.7};
  }
  if (config.words) {
    // Words are 1-based and stay within 1 to 5. Since 7 and 5 share no factor, any five
    // consecutive sites use every word once; site 1 gets 7 % 5 + 1 = 3.
    for (unsigned i = 0; i < kSites; ++i) in.words.push_back((i * 7) % kWordsV + 1);
    in.V = kWordsV;
    in.eta = 0.2;
  }
  return in;
}

unsigned FreeSites(const ZelSamplerType& s) {
  // Without prior information priorLabels is empty, and the loop would report no free site where
  // in fact all of them are.
  if (!s.usePriorInformation) return s.nSites;
  unsigned free = 0;
  for (unsigned p : s.priorLabels) free += p == s.nTopics;
  return free;
}

// The uniform engine of a sampler seeded with `seed`, after `draws` draws.
boost::random::mt19937 UniformEngineAfter(unsigned seed, unsigned long draws) {
  // Only the seed is needed here. The draws go through the uniform source and not straight to the
  // engine, so the engine advances by whatever one accepted uniform costs. Comparing engine states
  // then reveals a single draw too many or too few.
  ZelSamplerType reference;
  reference.SetSeed(seed);
  for (unsigned long d = 0; d < draws; ++d) (*reference.uniformSource)();
  return reference.uniformSource->engine;
}

std::vector<unsigned> Recount(const ZelSamplerType& s) {
  std::vector<unsigned> counts(s.nTopics, 0);
  for (unsigned label : s.labels) ++counts[label];
  return counts;
}

// The table as the words and labels of the given images say it should be.
std::vector<unsigned> RecountTable(const std::vector<const ZelSamplerType*>& images,
                                   unsigned V, unsigned K) {
  // The table keeps the K topics of one word together, so word w and topic k sit at w * K + k;
  // with K = 3, word 2 in topic 1 is element 7.
  std::vector<unsigned> data(V * K, 0);
  for (const ZelSamplerType* s : images)
    for (unsigned i = 0; i < s->nSites; ++i) ++data[s->visualWords[i] * K + s->labels[i]];
  return data;
}

// N(x; mean, covariance) for D = 2, written out.
double Density2(const GaussianDist& g, const ZelSamplerType::Vector& x) {
  const double a = g.covariance(0, 0), b = g.covariance(0, 1);
  const double c = g.covariance(1, 0), d = g.covariance(1, 1);
  const double det = a * d - b * c;
  const double x0 = x(0) - g.mean(0), x1 = x(1) - g.mean(1);
  // This is the quadratic form with the 2 by 2 inverse written out. Both off-diagonal entries
  // enter, so the result does not rely on the stored covariance being exactly symmetric.
  const double q = (d * x0 * x0 - (b + c) * x0 * x1 + a * x1 * x1) / det;
  return std::exp(-0.5 * q) / (2 * M_PI * std::sqrt(det));
}

// The normalised cumulative distribution of site i from the closed form,
// with the site already out of the counts.
std::vector<double> ClosedFormCumulative(const ZelSamplerType& s, unsigned i,
                                         const std::vector<double>& denseA) {
  const unsigned K = s.nTopics, N = s.nSites;
  std::vector<double> p(K);
  for (unsigned k = 0; k < K; ++k) {
    const unsigned n = s.topicCounts[k];
    double sum = 0;
    // Site i is skipped explicitly, because its own diagonal affinity must not support any topic.
    // It is already missing from n, so the sum and its divisor cover the same sites.
    for (unsigned j = 0; j < N; ++j)
      if (j != i && s.labels[j] == k) sum += denseA[i * N + j];
    // An empty topic gets 0 here instead of 0 / 0. It can still be chosen if the Gaussian term
    // gives it some density.
    double factor = n > 0 ? sum / n : 0.0;
    if (s.useParametricTerm)
      factor = s.lambda[k] * Density2(s.topicModels[k], s.observations[i]) +
               (1 - s.lambda[k]) * factor;
    // The word factor is smoothed by eta, so an unseen word does not rule out a topic. With V = 5
    // and eta = 0.2, a count of 2 in a topic of 7 words gives 2.2 / 8 = 0.275.
    if (s.useVisualWords) {
      const double m = s.wordTopicTable->data[s.visualWords[i] * K + k];
      factor *= (m + s.eta) / ((*s.topicTotals)[k] + s.dictionarySize * s.eta);
    }
    p[k] = (n + s.alpha[k]) * factor;
  }
  double total = 0;
  for (double v : p) total += v;
  std::vector<double> cumulative(K);
  double running = 0;
  // The assignment inside the expression accumulates before dividing: products 1, 1, 2 give 0.25,
  // 0.5, 1. The products must not all be zero, or the division yields NaN.
  for (unsigned k = 0; k < K; ++k) cumulative[k] = (running += p[k]) / total;
  return cumulative;
}

TEST(SamplerSweep, CountsTablesAndPinnedSitesStayConsistent) {
  for (const Config& config : kConfigs) {
    SCOPED_TRACE(config.name);
    const ImageInputs in = MakeInputs(config, 9001);
    Image image;
    SetUpImage(image, in);
    ZelSamplerType& s = image.sampler;
    SharedTable shared(kWordsV, 3);
    if (config.words) shared.Attach(s);
    const std::vector<unsigned> initial = s.labels;
    const unsigned sweeps = 6;
    for (unsigned sweep = 0; sweep < sweeps; ++sweep) {
      s.Run();
      EXPECT_EQ(s.topicCounts, Recount(s));
      for (unsigned i = 0; i < kSites; ++i) {
        ASSERT_LT(s.labels[i], 3u);
        if (config.pinned && in.si[i] > 0) {
          // si is 1-based and labels are 0-based, hence the subtraction.
          EXPECT_EQ(s.labels[i], in.si[i] - 1);
        }
      }
      if (config.words) {
        EXPECT_EQ(shared.counts.data, RecountTable({&s}, kWordsV, 3));
        EXPECT_EQ(shared.Sum(), kSites);
        // The totals are kept separately from the table, so each column is summed to show that the
        // two were updated together.
        for (unsigned k = 0; k < 3; ++k) {
          unsigned column = 0;
          for (unsigned w = 0; w < kWordsV; ++w) column += shared.counts.data[w * 3 + k];
          EXPECT_EQ(column, shared.totals[k]);
        }
      }
    }
    EXPECT_NE(s.labels, initial);  // the sweep does move labels
    // One accepted uniform per resampled site, no more.
    EXPECT_EQ(
        s.uniformSource->engine,
        UniformEngineAfter(in.seed, static_cast<unsigned long>(sweeps) * FreeSites(s)));
  }
}

TEST(SamplerSweep, DenseAndSparseGiveIdenticalLabelsAndLikelihoods) {
  for (const Config& config : kConfigs) {
    if (config.sparse) continue;
    SCOPED_TRACE(config.name);
    Config sparseConfig = config;
    sparseConfig.sparse = true;
    Image dense, sparse;
    SetUpImage(dense, MakeInputs(config, 31337));
    SetUpImage(sparse, MakeInputs(sparseConfig, 31337));
    // Each sampler needs its own table; on a shared one the two would count each other's words and
    // no longer face the same conditionals.
    SharedTable denseTable(kWordsV, 3), sparseTable(kWordsV, 3);
    if (config.words) {
      denseTable.Attach(dense.sampler);
      sparseTable.Attach(sparse.sampler);
    }
    // The starting labels must agree first, otherwise a later difference would say nothing about
    // the sweep.
    ASSERT_EQ(dense.sampler.labels, sparse.sampler.labels);
    for (int sweep = 0; sweep < 10; ++sweep) {
      dense.sampler.Run();
      sparse.sampler.Run();
      ASSERT_EQ(dense.sampler.labels, sparse.sampler.labels) << "sweep " << sweep;
      // Bit for bit: the sparse form skips only zeros.
      ASSERT_EQ(dense.sampler.ComputeLogLikelihood(),
                sparse.sampler.ComputeLogLikelihood());
    }
  }
}

TEST(SamplerSweep, SameSeedSameLabelsSweepAfterSweep) {
  const Config config = {"all terms", true, true, true, true};
  Image a, b, c;
  SetUpImage(a, MakeInputs(config, 42));
  SetUpImage(b, MakeInputs(config, 42));
  SetUpImage(c, MakeInputs(config, 43));
  SharedTable ta(kWordsV, 3), tb(kWordsV, 3), tc(kWordsV, 3);
  ta.Attach(a.sampler);
  tb.Attach(b.sampler);
  tc.Attach(c.sampler);
  bool differed = false;
  for (int sweep = 0; sweep < 8; ++sweep) {
    a.sampler.Run();
    b.sampler.Run();
    c.sampler.Run();
    ASSERT_EQ(a.sampler.labels, b.sampler.labels);
    // Different seeds may agree after some sweep by chance, so one difference in any of them is
    // enough. Without this check a sampler that ignored its seed would pass.
    differed = differed || a.sampler.labels != c.sampler.labels;
  }
  EXPECT_TRUE(differed);
}

TEST(SamplerSweep, OneTopicStillDrawsOneUniformPerResampledSite) {
  ImageInputs in;
  in.n = 6;
  in.A = zel_test::BandedAffinity(6, 2);
  in.alpha = {1};
  in.si = {1, 0, 0, 1, 0, 0};
  Image image;
  SetUpImage(image, in);
  for (int sweep = 1; sweep <= 3; ++sweep) {
    image.sampler.Run();
    EXPECT_EQ(image.sampler.labels, std::vector<unsigned>(6, 0u));
    // Two of the six sites are pinned, so each sweep costs four draws. With one topic the outcome
    // is certain, yet the draw is still spent, which keeps the count independent of K.
    EXPECT_EQ(image.sampler.uniformSource->engine,
              UniformEngineAfter(in.seed, 4 * sweep));
  }
}

TEST(SamplerSweep, EverySitePinnedDrawsNothingButStillRefits) {
  Config config = {"gaussian", false, true, false, true};
  ImageInputs in = MakeInputs(config, 7);
  // Replaces the pins at every fifth site with a pin on all of them, eight per topic.
  for (unsigned i = 0; i < kSites; ++i) in.si[i] = 1 + i % 3;
  Image image;
  SetUpImage(image, in);
  ZelSamplerType& s = image.sampler;
  const std::vector<unsigned> labels = s.labels;
  const unsigned fitted = s.topicModels[0].clusterSize;
  s.topicModels[0].clusterSize = 999;  // spoiled, so only a refit restores it
  s.Run();
  EXPECT_EQ(s.labels, labels);
  EXPECT_EQ(s.uniformSource->engine, UniformEngineAfter(in.seed, 0));
  EXPECT_EQ(s.topicModels[0].clusterSize, fitted);
}

TEST(SamplerSweep, IsolatedSiteAlwaysGetsTheFirstTopic) {
  // Sites 0..2 tied together; site 3 only to itself, which does not count.
  const std::vector<double> A = {1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 2};
  for (bool sparse : {false, true}) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
      ImageInputs in;
      in.n = 4;
      in.A = A;
      in.sparse = sparse;
      in.alpha = {1, 1, 1};
      // Site 3 starts in topic index 2, so ending in topic 0 is a real move and not a label left
      // alone.
      in.C = {2, 3, 2, 3};
      in.seed = seed;
      Image image;
      SetUpImage(image, in);
      ZelSamplerType& s = image.sampler;
      if (seed == 1) {
        // Every product is 0: the entries before the last are NaN, which
        // stops the search at once, and the last is exactly 1 regardless.
        TakeOut(s, 3);
        s.ComputeCondDist(3);
        EXPECT_TRUE(std::isnan(s.cumulativeDist[0]));
        EXPECT_TRUE(std::isnan(s.cumulativeDist[1]));
        EXPECT_EQ(s.cumulativeDist[2], 1.0);
        // The site has to be back in the counts before Run, which takes each free site out itself.
        PutBack(s, 3);
      }
      s.Run();
      ASSERT_EQ(s.labels[3], 0u) << "seed " << seed;
    }
  }
}

TEST(SamplerSweep, FreeSiteFollowsItsOnlyPinnedNeighbour) {
  std::vector<double> A(16, 0.0);
  // The only link in the image joins sites 1 and 3, set in both directions to keep the matrix
  // symmetric.
  A[3 * 4 + 1] = A[1 * 4 + 3] = 1.0;
  for (bool sparse : {false, true}) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
      ImageInputs in;
      in.n = 4;
      in.A = A;
      in.sparse = sparse;
      in.alpha = {1, 1};
      in.C = {1, 1, 1, 1};
      in.si = {1, 2, 1, 0};
      in.seed = seed;
      Image image;
      SetUpImage(image, in);
      ZelSamplerType& s = image.sampler;
      TakeOut(s, 3);
      s.ComputeCondDist(3);
      // Topic 0 holds sites 0 and 2, neither tied to site 3: (2 + 1) * 0 / 2 = 0. Topic 1 holds
      // site 1: (1 + 1) * 1 / 1 = 2. Dividing by the total 2 gives exactly 0 and 1.
      EXPECT_EQ(s.cumulativeDist, (std::vector<double>{0.0, 1.0}));
      PutBack(s, 3);
      s.Run();
      ASSERT_EQ(s.labels, (std::vector<unsigned>{0, 1, 0, 1})) << "seed " << seed;
    }
  }
}

TEST(SamplerSweep, ConditionalMatchesTheClosedForm) {
  for (bool sparse : {false, true}) {
    const Config config = {"all terms", sparse, true, true, false};
    const ImageInputs in = MakeInputs(config, 2024);
    Image image;
    SetUpImage(image, in);
    ZelSamplerType& s = image.sampler;
    SharedTable shared(kWordsV, 3);
    shared.Attach(s);
    // Two sweeps move the labels, the word table and the fitted Gaussians away from their starting
    // state before the comparison.
    s.Run();
    s.Run();
    for (unsigned i = 0; i < kSites; ++i) {
      TakeOut(s, i);
      s.ComputeCondDist(i);
      const std::vector<double> expected = ClosedFormCumulative(s, i, in.A);
      for (unsigned k = 0; k < 3; ++k) {
        // The tolerance is scaled by the expected value, so small probabilities are held to the
        // same relative accuracy as large ones.
        EXPECT_NEAR(s.cumulativeDist[k], expected[k], 1e-12 * expected[k])
            << "site " << i << " topic " << k;
        EXPECT_EQ(s.topicWeights[k], s.topicCounts[k] + s.alpha[k]);
      }
      EXPECT_EQ(s.cumulativeDist[2], 1.0);
      // Without this the next site would be judged with two sites missing from the counts.
      PutBack(s, i);
    }
  }
}

TEST(SamplerSweep, TwoImagesShareOneTable) {
  const Config first = {"first", false, false, true, false};
  const Config second = {"second", true, true, true, true};
  Image a, b;
  SetUpImage(a, MakeInputs(first, 5));
  SetUpImage(b, MakeInputs(second, 6));
  SharedTable shared(kWordsV, 3);
  shared.Attach(a.sampler);
  shared.Attach(b.sampler);
  // Attaching adds an image's words to what the table already holds, so two images of 24 sites
  // give 48.
  EXPECT_EQ(shared.Sum(), 2 * kSites);
  for (int sweep = 0; sweep < 4; ++sweep) {
    a.sampler.Run();
    // Image b already reads a's new labels through the table.
    ASSERT_EQ(shared.counts.data, RecountTable({&a.sampler, &b.sampler}, kWordsV, 3));
    // Site 1 is one of the free sites in the pinned image, since only multiples of 5 are pinned.
    TakeOut(b.sampler, 1);
    b.sampler.ComputeCondDist(1);
    const std::vector<double> expected =
        ClosedFormCumulative(b.sampler, 1, MakeInputs(second, 6).A);
    for (unsigned k = 0; k < 3; ++k)
      EXPECT_NEAR(b.sampler.cumulativeDist[k], expected[k], 1e-12 * expected[k]);
    PutBack(b.sampler, 1);
    b.sampler.Run();
    ASSERT_EQ(shared.counts.data, RecountTable({&a.sampler, &b.sampler}, kWordsV, 3));
    EXPECT_EQ(shared.Sum(), 2 * kSites);
  }
}

TEST(SamplerSweep, WordsWithoutTablesFailBeforeAnyCountChanges) {
  const Config config = {"words", false, false, true, false};
  Image image;
  SetUpImage(image, MakeInputs(config, 3));
  const std::vector<unsigned> counts = image.sampler.topicCounts;
  // No table is attached, so Run must refuse before it takes the first site out; otherwise one
  // topic count would be left one short.
  EXPECT_EQ(zel_test::ThrownText([&] { image.sampler.Run(); }),
            std::string(zel_messages::kTopicTablesNotReady));
  EXPECT_EQ(image.sampler.topicCounts, counts);
}

}  // namespace
