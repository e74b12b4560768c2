// What a chain's samples tell beyond its label image: hand-made site maps
// and samples whose boundary fractions, uncertainties and nested regions
// are known, and the plug-in's step with its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gateway_leak_check.h"
#include "base/standalone_mx_testing.h"
#include "pipeline/boundaries.h"

namespace {

using namespace zel_pipeline;
using zel_standalone::Call;

// A map written as it is seen, one text per row and one digit per pixel,
// in the column-major order of the pipeline.
std::vector<uint32_t> FromRows(const std::vector<std::string>& rows) {
  const size_t H = rows.size(), W = rows[0].size();
  std::vector<uint32_t> values(H * W);
  for (size_t r = 0; r < H; ++r)
    for (size_t c = 0; c < W; ++c) values[r + c * H] = uint32_t(rows[r][c] - '0');
  return values;
}

// Samples given one text a sample, one digit a site.
std::vector<uint32_t> FromSamples(const std::vector<std::string>& samples) {
  std::vector<uint32_t> values;
  for (const std::string& sample : samples)
    for (char topic : sample) values.push_back(uint32_t(topic - '0'));
  return values;
}

// Three sites side by side, "012": over four samples sites 0 and 1 always
// agree, sites 1 and 2 differ in two.
const std::vector<uint32_t> kRowOfThree = FromRows({"012", "012"});
const std::vector<uint32_t> kFourSamples = FromSamples({"000", "001", "111", "112"});

TEST(PipelineBoundaries, AFractionOfSamplesApartOnEveryPixelOfTheRightOrLowerSite) {
  const SampleBoundaries result =
      Boundaries(kRowOfThree, 2, 3, kFourSamples, 3, 4, 3, {0.5});
  // Column-major: the first column always agrees with the second (0), the
  // second differs from the third in half the samples, the last column has
  // no right neighbour in another site.
  EXPECT_EQ(result.boundary, (std::vector<double>{0, 0, 0.5, 0.5, 0, 0}));
  // Sites 0 and 1 take topic 0 or 1 twice each; site 2 topic 1 twice, 0
  // and 2 once.
  EXPECT_EQ(result.uncertainty, (std::vector<double>{0.5, 0.5, 0.5, 0.5, 0.5, 0.5}));

  // Always apart: the largest of the right and the lower neighbour counts.
  const std::vector<uint32_t> corner = FromRows({"01", "22"});
  const SampleBoundaries apart =
      Boundaries(corner, 2, 2, FromSamples({"010", "012"}), 3, 2, 3, {0.5});
  // Pixel (0,0), site 0: right is site 1 (always apart), below site 2
  // (apart in one sample of two); the larger wins. Pixel (0,1), site 1:
  // below is site 2, always apart; the second row lies in one site.
  EXPECT_EQ(apart.boundary, (std::vector<double>{1, 0, 1, 0}));
  EXPECT_EQ(apart.uncertainty, (std::vector<double>{0, 0.5, 0, 0.5}));
}

TEST(PipelineBoundaries, TheLevelsNestFromFineToCoarseNumberedDownTheColumns) {
  // Four sites in a row, the pairs (0,1), (1,2), (2,3) apart in 0, 3 and
  // 1 of four samples.
  const std::vector<uint32_t> sites = FromRows({"0123"});
  const std::vector<uint32_t> samples = FromSamples({"0011", "0011", "0010", "1111"});
  const SampleBoundaries result =
      Boundaries(sites, 1, 4, samples, 4, 4, 2, {0, 0.25, 0.5, 1});
  ASSERT_EQ(result.hierarchy.size(), 4u);
  EXPECT_EQ(result.hierarchy[0], (std::vector<uint32_t>{0, 0, 1, 2}));
  EXPECT_EQ(result.hierarchy[1], (std::vector<uint32_t>{0, 0, 1, 1}));
  EXPECT_EQ(result.hierarchy[2], (std::vector<uint32_t>{0, 0, 1, 1}));
  EXPECT_EQ(result.hierarchy[3], (std::vector<uint32_t>{0, 0, 0, 0}));
  EXPECT_EQ(result.boundary, (std::vector<double>{0, 0.75, 0.25, 0}));

  // Numbered by first pixel down the columns: site 2 of the second row
  // comes before site 1 of the first; a site in two pieces is one region.
  const std::vector<uint32_t> map = FromRows({"010", "222"});
  const SampleBoundaries apart =
      Boundaries(map, 2, 3, FromSamples({"012"}), 3, 1, 3, {0.5});
  EXPECT_EQ(apart.hierarchy[0], (std::vector<uint32_t>{0, 1, 2, 1, 0, 1}));
}

// The step as the hosts call it: 1-based sites and labels in, the
// hierarchy 1-based, one column of H*W a level.
TEST(PipelinePlugin, BoundariesStepTakesOneBasedSamplesAndGivesAColumnALevel) {
  Call call(3, {mxCreateString("boundaries"),
                zel_standalone::DenseMatrix(2, 3, {1, 1, 2, 2, 3, 3}),
                zel_standalone::DenseMatrix(3, 4, {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3}),
                zel_standalone::Scalar(3), zel_standalone::Row({0.4, 0.5})});
  ASSERT_FALSE(call.failed()) << call.error();
  EXPECT_EQ(zel_standalone::Values(call.output(0)),
            (std::vector<double>{0, 0, 0.5, 0.5, 0, 0}));
  EXPECT_EQ(mxGetM(call.output(1)), 2u);
  EXPECT_EQ(mxGetN(call.output(1)), 3u);
  EXPECT_EQ(zel_standalone::Values(call.output(1)), (std::vector<double>(6, 0.5)));
  ASSERT_EQ(mxGetM(call.output(2)), 6u);
  ASSERT_EQ(mxGetN(call.output(2)), 2u);
  EXPECT_EQ(zel_standalone::Values(call.output(2)),
            (std::vector<double>{1, 1, 1, 1, 2, 2, 1, 1, 1, 1, 1, 1}));

  Call recipe(3, {mxCreateString("recipe"), mxCreateString("boundaries")});
  ASSERT_FALSE(recipe.failed()) << recipe.error();
  EXPECT_EQ(zel_standalone::Values(mxGetCell(recipe.output(2), 0)),
            (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}));
}

TEST(PipelinePlugin, BoundariesRefusalsNameTheFaultAndLeaveNothingBehind) {
  using zel_leaks::FailingCall;
  auto call = [](mxArray* sites, mxArray* samples, mxArray* levels) {
    return std::vector<mxArray*>{mxCreateString("boundaries"), sites, samples,
                                 zel_standalone::Scalar(2), levels};
  };
  auto sites = [] { return zel_standalone::DenseMatrix(1, 2, {1, 2}); };
  auto samples = [] { return zel_standalone::DenseMatrix(2, 2, {1, 2, 1, 1}); };
  const std::string levelText = "levels must be one or more numbers from 0 to 1, rising";
  const std::vector<FailingCall> cases = {
      {"inputs", 1,
       [=] {
         return std::vector<mxArray*>{mxCreateString("boundaries"), sites(), samples()};
       },
       "the step \"boundaries\" takes 4 inputs"},
      {"outputs", 4,
       [=] { return call(sites(), samples(), zel_standalone::Scalar(0.5)); },
       "the step \"boundaries\" gives at most 3 outputs"},
      {"no samples", 1,
       [=] {
         return call(sites(), zel_standalone::DenseMatrix(2, 0, {}),
                     zel_standalone::Scalar(0.5));
       },
       "the samples must hold at least one sample"},
      {"label above K", 1,
       [=] {
         return call(sites(), zel_standalone::DenseMatrix(2, 1, {1, 3}),
                     zel_standalone::Scalar(0.5));
       },
       "every label of the samples must be a whole number from 1 to K"},
      {"site beyond the samples", 1,
       [=] {
         return call(zel_standalone::DenseMatrix(1, 2, {1, 3}), samples(),
                     zel_standalone::Scalar(0.5));
       },
       "the site map must hold whole numbers from 1 to N, N the samples' sites"},
      {"no levels", 1,
       [=] { return call(sites(), samples(), zel_standalone::DenseMatrix(0, 0, {})); },
       levelText},
      {"level above 1", 1,
       [=] {
         return call(sites(), samples(), zel_standalone::Row({0.5, 1.5}));
       },
       levelText},
      {"levels falling", 1,
       [=] {
         return call(sites(), samples(), zel_standalone::Row({0.5, 0.2}));
       },
       levelText},
      {"levels repeated", 1,
       [=] {
         return call(sites(), samples(), zel_standalone::Row({0.5, 0.5}));
       },
       levelText},
      {"levels NaN", 1,
       [=] { return call(sites(), samples(), zel_standalone::Scalar(NAN)); },
       "levels must hold finite numbers"},
      {"recipe table", 1,
       [] {
         return std::vector<mxArray*>{mxCreateString("recipe"), mxCreateString("other")};
       },
       "the recipe's table must be \"boundaries\" when named"},
  };
  for (const FailingCall& c : cases) zel_leaks::ExpectCleanFailure(c);
}

}  // namespace
