// Set-up of the sampler: affinity views, pseudo-counts, labels, prior
// information, the Gaussian and the visual-word terms, and what each setter
// refuses or writes to the log.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_sampler_fixtures.h"
#include "sampler/zel_messages.h"

namespace {

using zel_test::Image;
using zel_test::ImageInputs;
using zel_test::SetUpImage;

// Builds samplers from small three-site inputs, through SetUpImage or by calling single setters,
// and checks the state they store, the text they throw and the lines they log. FullInputs gives a
// set-up that is accepted with every optional term on, and PlainInputs strips the Gaussian and
// word terms from it. The table-driven tests start each row from a new copy of these inputs and a
// new Image, so no row depends on an earlier one. Expected labels and words are 0-based in the
// sampler but 1-based in the inputs.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Three sites, two topics, every optional input given and valid.
ImageInputs FullInputs() {
  ImageInputs in;
  in.n = 3;
  in.A = {1.0, 0.5, 0.0, 0.5, 1.0, 0.2, 0.0, 0.2, 1.0};
  in.alpha = {1, 1};
  in.C = {1, 2, 1};
  in.dimension = 2;
  // X runs column by column, with n values per dimension. Site 1 therefore reads X[1] and X[3 +
  // 1], which is (0.2, 0.0).
  in.X = {0.1, 0.2, 0.3, -0.1, 0.0, 0.1};
  // One non-zero entry is enough to switch the Gaussian term on for the whole image; the second
  // topic simply gives it no weight.
  in.lambda = {0.5, 0};
  in.words = {1, 2, 3};
  in.V = 3;
  in.eta = 0.5;
  return in;
}

// V and eta are reset along with the words, because a non-zero value of either one without words
// writes a warning to the log. The dimension stays at 2, but without X the sampler keeps its own
// default of 5.
ImageInputs PlainInputs() {
  ImageInputs in = FullInputs();
  in.X.clear();
  in.lambda.clear();
  in.words.clear();
  in.V = 0;
  in.eta = 0;
  return in;
}

TEST(SamplerSetUp, ConstructedStateAndDefaults) {
  ZelSamplerType s;
  EXPECT_EQ(s.dimension, 5u);
  EXPECT_EQ(s.nSites, 0u);
  EXPECT_EQ(s.nTopics, 0u);
  EXPECT_EQ(s.wordTopicTable, nullptr);
  EXPECT_FALSE(s.randomEngine);
  EXPECT_FALSE(s.uniformSource);
  // The flags are joined in one expression, so a failure says that some term starts switched on
  // but not which one.
  EXPECT_FALSE(s.useParametricTerm || s.useVisualWords || s.hasObservations ||
               s.usePriorInformation || s.topicTablesReady || s.sparseAffinity);

  Image image;
  ImageInputs in = PlainInputs();
  in.words = {1, 2, 3};
  in.V = 100;
  in.eta = 0.5;
  SetUpImage(image, in);
  EXPECT_EQ(image.sampler.dimension, 5u);  // no observations given
  EXPECT_EQ(image.sampler.dictionarySize, 100u);
  // etaSum is V * eta, here 100 * 0.5, which a double holds exactly, so plain equality is fine.
  EXPECT_EQ(image.sampler.etaSum, 50.0);
  // A model exists for each topic even though no observations were given to fit it.
  EXPECT_EQ(image.sampler.topicModels.size(), 2u);
}

TEST(SamplerSetUp, AlphaSumIsAccumulatedInExtendedPrecision) {
  // In double, 1 + 1e-16 + 1e-16 stays 1; the extended sum rounds up.
  const double alpha[] = {1.0, 1e-16, 1e-16};
  ZelSamplerType s;
  s.SetPriorHyperParameters(alpha, 3);
  // The next double above 1 is 1 + 2^-52, about 1 + 2.2e-16. One 1e-16 is less than half that step
  // and is lost in double, while the two together make 2e-16 and round up. The expected value
  // needs an extended type wider than double.
  EXPECT_EQ(s.alphaSum, 1.0 + std::ldexp(1.0, -52));
  EXPECT_EQ(s.alpha, std::vector<double>(alpha, alpha + 3));
  // Setting alpha also sizes the per-topic work buffers, so they must follow K whenever the priors
  // are set.
  EXPECT_EQ(s.condValues.size(), 3u);
  EXPECT_EQ(s.cumulativeDist.size(), 3u);
  EXPECT_EQ(s.topicWeights.size(), 3u);
}

// Pointer equality shows that the affinities are not copied. The arrays must therefore outlive the
// samplers, which holds here because they are declared first and destroyed last.
TEST(SamplerSetUp, DenseAndSparseViewsPointIntoTheCallersArray) {
  const unsigned n = 12;
  const std::vector<double> A = zel_test::BandedAffinity(n, 3);
  zel_test::ArrayPtr dense(zel_standalone::DenseMatrix(n, n, A));
  zel_test::ArrayPtr sparse(zel_standalone::SparseFromDense(n, n, A));
  ZelSamplerType d, s;
  d.SetAffinityMatrix(dense.get());
  s.SetAffinityMatrix(sparse.get());
  EXPECT_FALSE(d.sparseAffinity);
  EXPECT_TRUE(s.sparseAffinity);
  EXPECT_EQ(d.nSites, n);
  EXPECT_EQ(s.nSites, n);
  EXPECT_EQ(d.diagonalAffinities, s.diagonalAffinities);
  // In MATLAB's sparse layout the entries of column i start at offset jc[i] in both the value and
  // the row-index array.
  const mwIndex* jc = mxGetJc(sparse.get());
  for (unsigned i = 0; i < n; ++i) {
    EXPECT_EQ(d.affinityColumns[i], mxGetPr(dense.get()) + n * i);
    EXPECT_EQ(s.affinityColumns[i], mxGetPr(sparse.get()) + jc[i]);
    EXPECT_EQ(s.neighbourIndices[i], mxGetIr(sparse.get()) + jc[i]);
    EXPECT_EQ(d.diagonalAffinities[i], A[n * i + i]);
    // Every stored entry of column i is the dense element it stands for.
    double denseSum = 0, sparseSum = 0;
    for (unsigned j = 0; j < n; ++j) denseSum += d.affinityColumns[i][j];
    for (unsigned t = 0; t < s.neighbourCounts[i]; ++t) {
      const mwIndex row = s.neighbourIndices[i][t];
      EXPECT_EQ(s.affinityColumns[i][t], A[n * i + row]);
      sparseSum += s.affinityColumns[i][t];
    }
    // The loop above visits only stored entries and cannot notice a missing one. Comparing the
    // column sums exposes a non-zero element that the sparse view left out.
    EXPECT_DOUBLE_EQ(denseSum, sparseSum);
  }
}

// Zeros are not stored, so column 1 holds just rows 0 and 2 and the counts are 1, 2, 1. The
// diagonal has to be filled with 0 when no stored entry supplies it.
TEST(SamplerSetUp, SparseWithoutStoredDiagonalHasZeroDiagonal) {
  const std::vector<double> A = {0, 2, 0, 2, 0, 3, 0, 3, 0};
  zel_test::ArrayPtr sparse(zel_standalone::SparseFromDense(3, 3, A));
  ZelSamplerType s;
  s.SetAffinityMatrix(sparse.get());
  EXPECT_EQ(s.diagonalAffinities, std::vector<double>(3, 0.0));
  EXPECT_EQ(s.neighbourCounts, (std::vector<unsigned>{1, 2, 1}));
}

TEST(SamplerSetUp, GivenLabelsAndPinnedSites) {
  const struct {
    std::vector<double> C, si;
    std::vector<unsigned> labels, priorLabels, counts;
  } cases[] = {
      // Truncation toward zero, then 1-based to 0-based.
      {{2.9, 1.0, 3.99}, {}, {1, 0, 2}, {}, {1, 1, 1}},
      // si overrides C; values <= 0 and NaN leave the site free (K = 3).
      {{1, 1, 1}, {0, 3.5, -2}, {0, 2, 0}, {3, 2, 3}, {2, 0, 1}},
      {{1, 2, 3}, {kNaN, 0, 1}, {0, 1, 0}, {3, 3, 0}, {2, 1, 0}},
      // si all <= 0: prior information on, every site free.
      {{3, 2, 1}, {0, -1, 0}, {2, 1, 0}, {3, 3, 3}, {1, 1, 1}},
  };
  // A free site is marked in priorLabels by K itself, here 3, which no real 0-based topic can
  // equal. In the second row 3.5 truncates to 3 and becomes topic 2, while the free sites keep
  // their C of 1 as topic 0, giving counts 2, 0, 1.
  for (const auto& c : cases) {
    ImageInputs in = PlainInputs();
    in.alpha = {1, 1, 1};
    in.C = c.C;
    in.si = c.si;
    Image image;
    SetUpImage(image, in);
    EXPECT_EQ(image.sampler.labels, c.labels);
    EXPECT_EQ(image.sampler.priorLabels, c.priorLabels);
    EXPECT_EQ(image.sampler.topicCounts, c.counts);
    // The flag follows whether si was given at all, not whether it pins a site.
    EXPECT_EQ(image.sampler.usePriorInformation, !c.si.empty());
  }
}

TEST(SamplerSetUp, VisualWordsAreZeroBasedAfterTruncation) {
  ImageInputs in = PlainInputs();
  in.words = {2.7, 1, 3};
  in.V = 3;
  in.eta = 0.25;
  Image image;
  SetUpImage(image, in);
  EXPECT_TRUE(image.sampler.useVisualWords);
  // 2.7 truncates to 2 and then becomes 1. Subtracting first and rounding afterwards would give 2
  // instead.
  EXPECT_EQ(image.sampler.visualWords, (std::vector<unsigned>{1, 0, 2}));
  EXPECT_EQ(image.sampler.etaSum, 0.75);
}

TEST(SamplerSetUp, ObservationsAreCopiedRowBySite) {
  Image image;
  SetUpImage(image, FullInputs());
  const ZelSamplerType& s = image.sampler;
  EXPECT_TRUE(s.hasObservations);
  EXPECT_TRUE(s.useParametricTerm);
  EXPECT_EQ(s.dimension, 2u);
  ASSERT_EQ(s.observations.size(), 3u);
  EXPECT_EQ(s.observations[1](0), 0.2);
  EXPECT_EQ(s.observations[1](1), 0.0);
  EXPECT_EQ(s.observations[2](1), 0.1);
  // Fitted at once to the labels (1, 2, 1): topic 0 holds sites 0 and 2.
  EXPECT_EQ(s.topicModels[0].clusterSize, 2u);
  EXPECT_EQ(s.topicModels[1].clusterSize, 1u);
}

// Each row changes the valid full set-up in one way; "" means accepted.
TEST(SamplerSetUp, RefusalsAndTheirMessages) {
  namespace m = zel_messages;
  using Change = std::function<void(ImageInputs&)>;
  // Makes a change that gives X d constant columns. The inner lambda captures d by value because
  // it runs after the outer call has returned. Lambda is cleared, so a refusal comes from the
  // observations alone, without the mixing weights.
  auto columnsOfX = [](unsigned d) {
    return [d](ImageInputs& in) {
      in.dimension = d;
      in.X.assign(in.n * d, 0.5);
      in.lambda.clear();
    };
  };
  const struct {
    const char* name;
    Change change;
    const char* expected;
  } cases[] = {
      {"valid", [](ImageInputs&) {}, ""},
      {"no topics", [](ImageInputs& in) { in.alpha.clear(); }, m::kNoTopics},
      {"negative alpha",
       [](ImageInputs& in) {
         in.alpha = {1, -0.1};
       },
       m::kNegativeAlpha},
      {"zero alpha",
       [](ImageInputs& in) {
         // A zero alpha passes the set-up; the error appears later, when ComputeLogLikelihood
         // evaluates the log-gamma at its pole.
         in.alpha = {0, 1};
       },
       ""},
      {"C zero",
       [](ImageInputs& in) {
         in.C = {1, 0, 1};
       },
       m::kInvalidLabelC},
      {"C negative",
       [](ImageInputs& in) {
         in.C = {-1, 1, 1};
       },
       m::kInvalidLabelC},
      {"C K+1",
       [](ImageInputs& in) {
         in.C = {1, 1, 3};
       },
       m::kInvalidLabelC},
      {"C NaN",
       [](ImageInputs& in) {
         // NaN compares false with every number, so a check that looks only for values below 1 or
         // above K would let it through.
         in.C = {1, kNaN, 1};
       },
       m::kInvalidLabelC},
      {"C huge",
       [](ImageInputs& in) {
         // Converting a double this large to unsigned is undefined in C++, so the range has to be
         // tested on the double before the conversion.
         in.C = {1e300, 1, 1};
       },
       m::kInvalidLabelC},
      {"C -inf",
       [](ImageInputs& in) {
         in.C = {1, 1, -kInf};
       },
       m::kInvalidLabelC},
      {"si 0.5",
       [](ImageInputs& in) {
         // 0.5 is positive, so the site does not count as free, yet it truncates to 0, which is no
         // 1-based topic.
         in.si = {0, 0.5, 0};
       },
       m::kInvalidLabelsPI},
      {"si K+1",
       [](ImageInputs& in) {
         in.si = {3, 0, 0};
       },
       m::kInvalidLabelsPI},
      {"si +inf",
       [](ImageInputs& in) {
         in.si = {kInf, 0, 0};
       },
       m::kInvalidLabelsPI},
      {"lambda NaN",
       [](ImageInputs& in) {
         in.lambda = {kNaN, 0.5};
       },
       m::kLambdaAboveOne},
      {"lambda above 1",
       [](ImageInputs& in) {
         in.lambda = {0.5, 1.5};
       },
       m::kLambdaAboveOne},
      {"lambda above 1 then negative",
       [](ImageInputs& in) {
         // The negative entry decides the message although the value above 1 comes first, so the
         // order of the two checks matters and not the order of the entries.
         in.lambda = {2, -0.5};
       },
       m::kNegativeLambda},
      {"lambda NaN then negative",
       [](ImageInputs& in) {
         in.lambda = {kNaN, -0.5};
       },
       m::kNegativeLambda},
      {"lambda without X", [](ImageInputs& in) { in.X.clear(); },
       m::kNoObservationsForTerm},
      {"lambda zero without X",
       [](ImageInputs& in) {
         // With all weights zero the Gaussian term is off and needs no observations; the row
         // before it, with a non-zero weight, is refused.
         in.X.clear();
         in.lambda = {0, 0};
       },
       ""},
      {"X with NaN", [](ImageInputs& in) { in.X[4] = kNaN; }, m::kNonFiniteObservation},
      {"X with -Inf", [](ImageInputs& in) { in.X[0] = -kInf; }, m::kNonFiniteObservation},
      {"X with 9 columns", columnsOfX(9), ""},
      {"X with 10 columns", columnsOfX(10), m::kInvalidScaleMatrix},
      {"word 0",
       [](ImageInputs& in) {
         in.words = {1, 0, 1};
       },
       m::kNonPositiveWord},
      {"word -3",
       [](ImageInputs& in) {
         in.words = {-3, 1, 1};
       },
       m::kNonPositiveWord},
      {"word NaN",
       [](ImageInputs& in) {
         in.words = {1, 1, kNaN};
       },
       m::kNonPositiveWord},
      {"word 0.5",
       [](ImageInputs& in) {
         // 0.5 passes the test for positive words and fails only after truncation to 0, hence the
         // dictionary message and not the one that word 0 gets.
         in.words = {1, 0.5, 1};
       },
       m::kWordNotInDictionary},
      {"word V+1",
       [](ImageInputs& in) {
         in.words = {1, 4, 1};
       },
       m::kWordNotInDictionary},
      {"word huge",
       [](ImageInputs& in) {
         in.words = {1e12, 1, 1};
       },
       m::kWordNotInDictionary},
      {"word V",
       [](ImageInputs& in) {
         in.words = {3, 3, 3};
       },
       ""},
      {"V NaN", [](ImageInputs& in) { in.V = kNaN; }, m::kWordNotInDictionary},
      {"V negative", [](ImageInputs& in) { in.V = -1; }, m::kWordNotInDictionary},
  };
  for (const auto& c : cases) {
    ImageInputs in = FullInputs();
    c.change(in);
    Image image;
    // ThrownText yields an empty string when nothing is thrown, which is how the accepted rows are
    // matched.
    EXPECT_EQ(zel_test::ThrownText([&] { SetUpImage(image, in); }), c.expected) << c.name;
  }
}

TEST(SamplerSetUp, NonFiniteObservationStoresNothing) {
  ImageInputs in = FullInputs();
  // The bad value is the very last one, so a set-up that copied values while checking them would
  // already have stored the earlier sites.
  in.X[5] = kNaN;
  Image image;
  EXPECT_EQ(zel_test::ThrownText([&] { SetUpImage(image, in); }),
            std::string(zel_messages::kNonFiniteObservation));
  EXPECT_FALSE(image.sampler.hasObservations);
  EXPECT_TRUE(image.sampler.observations.empty());
  EXPECT_EQ(image.sampler.dimension, 5u);
}

TEST(SamplerSetUp, RefitWithoutObservationsIsRefused) {
  Image image;
  SetUpImage(image, PlainInputs());
  // The set-up itself passes without observations; the refusal comes from asking for a fit that
  // has no data.
  EXPECT_EQ(zel_test::ThrownText([&] { image.sampler.SetParametricTerm(); }),
            std::string(zel_messages::kTermWithoutObservations));
}

TEST(SamplerSetUp, LogLines) {
  namespace m = zel_messages;
  using Change = std::function<void(ImageInputs&)>;
  const std::string noObs = std::string(m::kLogNoObservations) + "\n";
  const std::string notUsing = std::string(m::kLogNotUsingParametricTerm) + "\n";
  // The trailing underscore is needed because using is a keyword.
  const std::string using_ = std::string(m::kLogUsingParametricTerm) + "\n";
  const std::string dict = std::string(m::kWarnDictionarySize) + "\n";
  const std::string prior = std::string(m::kWarnTopicPrior) + "\n";
  const struct {
    const char* name;
    Change change;
    std::string expected;
  } cases[] = {
      {"no X, no lambda",
       [](ImageInputs& in) {
         in.X.clear();
         in.lambda.clear();
       },
       noObs},
      {"X, no lambda", [](ImageInputs& in) { in.lambda.clear(); }, ""},
      {"X, lambda zeros",
       [](ImageInputs& in) {
         in.lambda = {0, 0};
       },
       notUsing},
      {"X, lambda on", [](ImageInputs&) {}, using_},
      {"no X, lambda zeros",
       [](ImageInputs& in) {
         in.X.clear();
         in.lambda = {0, 0};
       },
       noObs + notUsing},
      {"no words, V 3, eta 0.5", [](ImageInputs& in) { in.words.clear(); },
       using_ + dict + prior},
      {"no words, V 3, eta 0",
       [](ImageInputs& in) {
         in.words.clear();
         in.eta = 0;
       },
       using_ + dict},
      {"no words, V 0, eta 0.5",
       [](ImageInputs& in) {
         in.words.clear();
         in.V = 0;
       },
       using_ + prior},
      {"no words, V 0, eta 0",
       [](ImageInputs& in) {
         in.words.clear();
         in.V = 0;
         in.eta = 0;
       },
       using_},
  };
  for (const auto& c : cases) {
    ImageInputs in = FullInputs();
    c.change(in);
    Image image;
    // The whole log is compared, so the order of the lines counts and an extra line fails the row.
    // Observation lines come first, then the Gaussian term, then the dictionary size and the topic
    // prior.
    EXPECT_EQ(SetUpImage(image, in), c.expected) << c.name;
  }
}

}  // namespace
