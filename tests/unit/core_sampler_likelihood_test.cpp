// The model log-likelihood of one image and of the images sharing a table.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/math/special_functions/gamma.hpp>
#include <gtest/gtest.h>

#include "core_sampler_fixtures.h"
#include "gateways/zel_sampler_list.h"

namespace {

using zel_test::Image;
using zel_test::ImageInputs;
using zel_test::SetUpImage;
using zel_test::SharedTable;

ImageInputs TwoSites(bool sparse) {
  ImageInputs in;
  in.n = 2;
  in.A = {1, 0.5, 0.5, 1};
  in.sparse = sparse;
  in.alpha = {1, 1};
  in.C = {1, 1};
  return in;
}

TEST(SamplerLikelihood, WorkedExamples) {
  const double inf = std::numeric_limits<double>::infinity();
  for (bool sparse : {false, true}) {
    SCOPED_TRACE(sparse ? "sparse" : "dense");
    const struct {
      const char* name;
      ImageInputs in;
      double expected;
    } cases[] = {
        // a = (1 + 0.5) / 2 at each site; label term -ln 3.
        {"two sites in one topic", TwoSites(sparse), 2 * std::log(0.75) - std::log(3.0)},
        // One site per topic, each with its diagonal only: ln 1 + ln 1, and
        // lnG(2) - lnG(4) + 2 (lnG(2) - lnG(1)) = -ln 6.
        {"one site per topic",
         [&] {
           ImageInputs in = TwoSites(sparse);
           in.C = {1, 2};
           return in;
         }(),
         -std::log(6.0)},
        // Alone in its topic with a zero diagonal: ln 0.
        {"lone site, zero diagonal",
         [&] {
           ImageInputs in = TwoSites(sparse);
           in.A = {0, 1, 1, 0};
           in.C = {1, 2};
           return in;
         }(),
         -inf},
        // K = 1 and every a = 1: the label term cancels to 0.
        {"one topic",
         [&] {
           ImageInputs in;
           in.n = 5;
           in.A.assign(25, 1.0);
           in.sparse = sparse;
           in.alpha = {2.5};
           return in;
         }(),
         0.0},
    };
    for (const auto& c : cases) {
      Image image;
      SetUpImage(image, c.in);
      const double value = image.sampler.ComputeLogLikelihood();
      if (std::isinf(c.expected))
        EXPECT_EQ(value, c.expected) << c.name;
      else
        EXPECT_NEAR(value, c.expected, 1e-12) << c.name;
    }
  }
}

TEST(SamplerLikelihood, SparseSiteTermKeepsOnlyStoredEntries) {
  // Without a stored diagonal the lone site of each topic has s = 0.
  ImageInputs in = TwoSites(true);
  in.A = {0, 1, 1, 0};
  Image image;
  SetUpImage(image, in);
  // Both in topic 0: a = 1/2 each; label term -ln 3.
  EXPECT_NEAR(image.sampler.ComputeLogLikelihood(), 2 * std::log(0.5) - std::log(3.0),
              1e-12);
}

TEST(SamplerLikelihood, GaussianTermMixesTheDensityOfTheOwnTopic) {
  ImageInputs in = TwoSites(false);
  in.dimension = 1;
  in.X = {0.2, 0.4};
  in.lambda = {0.25, 0.75};
  Image image;
  SetUpImage(image, in);
  const ZelSamplerType& s = image.sampler;
  double expected = -std::log(3.0);
  for (unsigned i = 0; i < 2; ++i) {
    const GaussianDist& g = s.topicModels[0];
    const double var = g.covariance(0, 0);
    const double d = in.X[i] - g.mean(0);
    const double density = std::exp(-0.5 * d * d / var) / std::sqrt(2 * M_PI * var);
    expected += std::log(0.25 * density + 0.75 * 0.75);
  }
  EXPECT_NEAR(s.ComputeLogLikelihood(), expected, 1e-12);
}

TEST(SamplerLikelihood, ZeroAlphaFailsWithTheLogGammaPoleError) {
  ImageInputs in = TwoSites(false);
  in.alpha = {0, 1};
  in.C = {2, 2};
  Image image;
  SetUpImage(image, in);
  try {
    image.sampler.ComputeLogLikelihood();
    FAIL() << "no error";
  } catch (const std::domain_error& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("Error in function boost::math::lgamma<", 0), 0u) << text;
    EXPECT_NE(text.find("Evaluation of lgamma at"), std::string::npos) << text;
  }
}

// Two sites with words 1 and 2 in topics 1 and 2: m00 = m11 = 1, totals
// (1, 1).
ImageInputs DiagonalWords() {
  ImageInputs in = TwoSites(false);
  in.C = {1, 2};
  in.words = {1, 2};
  in.V = 2;
  in.eta = 1;
  return in;
}

TEST(SamplerLikelihood, AllImagesAddTheWordTermOfTheSharedTable) {
  Image a, b;
  SetUpImage(a, DiagonalWords());
  ImageInputs second = TwoSites(true);
  second.C = {2, 2};
  SetUpImage(b, second);
  SharedTable shared(2, 2);
  shared.Attach(a.sampler);
  ASSERT_EQ(shared.counts.data, (std::vector<unsigned>{1, 0, 0, 1}));
  const std::vector<ZelSamplerType*> samplers = {&a.sampler, &b.sampler};
  const double images =
      a.sampler.ComputeLogLikelihood() + b.sampler.ComputeLogLikelihood();
  EXPECT_NEAR(ComputeLogLikelihoodForAllImages(samplers, shared.totals, shared.counts),
              images - 2 * std::log(2.0), 1e-12);

  // With no word on the table the term vanishes.
  SharedTable empty(2, 2);
  EXPECT_NEAR(ComputeLogLikelihoodForAllImages(samplers, empty.totals, empty.counts),
              images, 1e-12);

  // A larger table against the closed form.
  SharedTable wide(3, 2);
  wide.counts.data = {2, 0, 1, 4, 0, 3};
  wide.totals = {3, 7};
  const double eta = 1;
  double term = 2 * (std::lgamma(3 * eta) - 3 * std::lgamma(eta));
  for (unsigned k = 0; k < 2; ++k) {
    for (unsigned w = 0; w < 3; ++w)
      term += std::lgamma(wide.counts.data[w * 2 + k] + eta);
    term -= std::lgamma(wide.totals[k] + 3 * eta);
  }
  EXPECT_NEAR(ComputeLogLikelihoodForAllImages(samplers, wide.totals, wide.counts),
              images + term, 1e-12);
}

TEST(SamplerLikelihood, AllImagesWithoutWordsInTheFirstImageLeaveTheWordTermOut) {
  // V = 0 and eta = 0 would put lnG at its pole; the images' sum remains.
  Image a, b;
  SetUpImage(a, TwoSites(false));
  SetUpImage(b, DiagonalWords());
  SharedTable shared(0, 2);
  const std::vector<ZelSamplerType*> samplers = {&a.sampler, &b.sampler};
  EXPECT_EQ(ComputeLogLikelihoodForAllImages(samplers, shared.totals, shared.counts),
            a.sampler.ComputeLogLikelihood() + b.sampler.ComputeLogLikelihood());
}

}  // namespace
