// The pipeline's steps against their straightforward forms (a full sort for
// the nearest sites, a count per topic for the mode), their independence
// from the order and the threads their tasks run on, and the plug-in's
// refusals, which leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "gateway_leak_check.h"
#include "base/standalone_mx_testing.h"
#include "pipeline/kmeans.h"
#include "pipeline/labels.h"
#include "pipeline/photo.h"
#include "pipeline/site_descriptors.h"
#include "pipeline/site_map.h"
#include "pipeline/site_neighbours.h"
#include "task_orders.h"

namespace {

using namespace zel_pipeline;
using zel_standalone::Call;

using zel_test::Backwards;
const ParallelFor OnFourThreads = zel_test::OnThreads<4>;

// Tests compute a reference with Serially and compare each of these with it. Backwards exposes a
// task that relies on an earlier one, the threads expose shared state, and Serially itself shows
// that a second run repeats the first.
const ParallelFor kOrders[] = {Serially, Backwards, OnFourThreads};

// Features on a coarse grid of values, so that many distances tie.
Matrix TiedFeatures(size_t n, size_t d, unsigned seed) {
  // The levels 0, 0.5, 1 and 1.5 and their squared differences are exact in binary, so equal
  // distances compare equal whatever the order of summing. With one column there are only four
  // possible sites, so 17 sites must include identical ones.
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> level(0, 3);
  Matrix m(n, d);
  for (double& value : m.values) value = level(random) * 0.5;
  return m;
}

// Returns `keep` indices per site in one flat list, site i's starting at i * keep. `keep` must be
// at most n - 1, or a site would be listed as its own neighbour.
std::vector<size_t> NearestByFullSort(const Matrix& f, size_t keep) {
  const size_t n = f.rows;
  std::vector<size_t> nearest;
  for (size_t i = 0; i < n; ++i) {
    std::vector<double> squared(n);
    for (size_t j = 0; j < n; ++j) {
      double sum = 0;
      for (size_t d = 0; d < f.columns; ++d) {
        // Features are stored by column: feature d of site i is at d * n + i.
        const double diff = f.values[d * n + i] - f.values[d * n + j];
        sum += diff * diff;
      }
      // An infinite distance to itself puts the site last, behind all the others, even those
      // identical to it.
      squared[j] = j == i ? INFINITY : sum;
    }
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // The indices start in ascending order and the sort is stable, so among equal distances the
    // lower site stays first. A plain std::sort would leave that order open.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return squared[a] < squared[b]; });
    nearest.insert(nearest.end(), order.begin(), order.begin() + keep);
  }
  return nearest;
}

TEST(PipelineNeighbours, NearestSitesAreTheFullSortsFirstWithTiesToTheLowerSite) {
  for (size_t n : {2, 3, 17, 150}) {
    for (size_t d : {1, 4}) {
      const Matrix f = TiedFeatures(n, d, unsigned(n * 10 + d));
      // One neighbour, a middling number and all the other sites. For n = 2 the three values are
      // all 1.
      for (size_t keep : {size_t(1), std::min<size_t>(5, n - 1), n - 1}) {
        SCOPED_TRACE("n " + std::to_string(n) + " d " + std::to_string(d) + " keep " +
                     std::to_string(keep));
        const std::vector<size_t> expected = NearestByFullSort(f, keep);
        for (const ParallelFor& order : kOrders)
          EXPECT_EQ(NearestSites(f, keep, order), expected);
      }
    }
  }
}

// Enough sites for a deep tree: spread values (few ties), a coarse grid
// (many ties, many boxes touching at a distance equal to the worst kept),
// clusters of identical sites, and values of very different sizes.
TEST(PipelineNeighbours, TheTreeFindsWhatTheFullSortFinds) {
  std::mt19937 random(11);
  std::normal_distribution<double> spread(0.0, 1.0);
  struct Case {
    const char* name;
    size_t n, d;
    std::function<double(size_t)> value;  // of the site's index
  };
  // The clusters put 900 sites on 7 points, at least 128 on each. Even 40 neighbours then all lie
  // at distance zero, and the site number alone decides which are kept. The scales run from 2^-30
  // to 2^29 times a normal value.
  const Case cases[] = {
      {"spread", 1500, 5, [&](size_t) { return spread(random); }},
      {"grid", 1200, 3, [&](size_t) { return double(random() % 4) * 0.5; }},
      {"clusters", 900, 2, [&](size_t i) { return double(i % 7); }},
      {"scales", 800, 4,
       [&](size_t) { return std::ldexp(spread(random), int(random() % 60) - 30); }},
  };
  for (const Case& c : cases) {
    Matrix f(c.n, c.d);
    // Values are stored by column, so k % n is the site's index; the clusters need it to give a
    // site the same value in both columns.
    for (size_t k = 0; k < f.values.size(); ++k) f.values[k] = c.value(k % c.n);
    for (size_t keep : {size_t(1), size_t(8), size_t(40)}) {
      SCOPED_TRACE(std::string(c.name) + " keep " + std::to_string(keep));
      const std::vector<size_t> expected = NearestByFullSort(f, keep);
      EXPECT_EQ(NearestSites(f, keep, Serially), expected);
      EXPECT_EQ(NearestSites(f, keep, OnFourThreads), expected);
    }
  }
}

TEST(PipelineNeighbours, TiesAreSymmetricSortedAndFloored) {
  Matrix f(4, 1);
  f.values = {0, 0, 1, 3};  // two identical sites
  // With one neighbour each, 0 picks 1, 1 picks 0, 2 picks 0 and 3 picks 2. A pair is stored in
  // both columns even if only one side picked it, so column 0 holds rows 1 and 2, and column 2
  // holds rows 0 and 3.
  const SparseColumns tied = NeighbourDistances(f, 1, Serially);
  // Site 2 is as near to 0 as to 1 and takes 0, the lower.
  ASSERT_EQ(tied.starts, (std::vector<size_t>{0, 2, 3, 5, 6}));
  EXPECT_EQ(tied.rows, (std::vector<size_t>{1, 2, 0, 0, 3, 2}));
  // The distance between the identical sites 0 and 1 is raised from zero to the smallest normal
  // double, so it remains a nonzero entry of the sparse matrix.
  const double tiny = std::numeric_limits<double>::min();
  EXPECT_EQ(tied.values, (std::vector<double>{tiny, 1, tiny, 1, 2, 2}));
}

// A photo of two flat colours, left and right, with a little noise.
std::vector<double> TwoColourPhoto(size_t H, size_t W) {
  // The fixed seed gives the same photo for the same size on each call, which lets tests compare
  // separate runs.
  std::mt19937 random(5);
  std::uniform_real_distribution<double> noise(-0.02, 0.02);
  std::vector<double> rgb(3 * H * W);
  for (size_t c = 0; c < W; ++c)
    for (size_t r = 0; r < H; ++r)
      for (size_t ch = 0; ch < 3; ++ch) {
        // Left is (0.8, 0.2, 0.2) and right is (0.3, 0.3, 0.8). Noise of at most 0.02 keeps the
        // values inside 0..1 and far smaller than the step between the halves.
        const double base = c < W / 2 ? (ch == 0 ? 0.8 : 0.2) : (ch == 2 ? 0.8 : 0.3);
        rgb[ch * H * W + r + c * H] = base + noise(random);
      }
  return rgb;
}

TEST(PipelineSites, SlicSitesFollowTheColoursAndAreNumberedWithoutGaps) {
  const size_t H = 40, W = 64;
  const std::vector<double> rgb = TwoColourPhoto(H, W);
  const Photo photo{H, W, 3, rgb.data()};
  const std::vector<double> lab = LabOf(photo);
  const SiteMap serial = SlicSites(lab, H, W, 8, 10, 10, Serially);
  for (const ParallelFor& order : kOrders)
    EXPECT_EQ(SlicSites(lab, H, W, 8, 10, 10, order), serial);
  // Sites count from 0, so the largest number plus one is N only if there are no gaps; the loop
  // below checks that each number under N occurs.
  const uint32_t N = *std::max_element(serial.begin(), serial.end()) + 1;
  std::vector<int> left(N, 0), right(N, 0);
  // Marks, for each site, which halves of the photo it has pixels in; the colours meet between
  // columns 31 and 32.
  for (size_t c = 0; c < W; ++c)
    for (size_t r = 0; r < H; ++r) (c < W / 2 ? left : right)[serial[r + c * H]] = 1;
  for (uint32_t s = 0; s < N; ++s) {
    EXPECT_TRUE(left[s] || right[s]) << "site " << s << " holds no pixel";
    EXPECT_FALSE(left[s] && right[s]) << "site " << s << " straddles the edge";
  }
}

TEST(PipelineSites, PatchesAreNumberedDownTheColumnsOfPatches) {
  // Height 3, width 5, patches of 2, cut short at the lower and right edges: two patches down,
  // three across. Pixel (r, c) belongs to r/2 + 2 * (c/2) in whole numbers, so row 2, column 3
  // gives 1 + 2 = 3, found at index 2 + 3 * 3 = 11.
  EXPECT_EQ(PatchSites(3, 5, 2), (SiteMap{0, 0, 1, 0, 0, 1, 2, 2, 3, 2, 2, 3, 4, 4, 5}));
}

TEST(PipelineDescriptors, TextureIsTheSameInEveryOrderAndZeroOnAFlatPhoto) {
  const size_t H = 30, W = 20;
  const std::vector<double> rgb = TwoColourPhoto(H, W);
  const std::vector<double> lab = LabOf(Photo{H, W, 3, rgb.data()});
  // 30 by 20 pixels in patches of 5 make 6 by 4 patches, the 24 sites passed to SiteSums below.
  const SiteMap sites = PatchSites(H, W, 5);
  const SiteSums sums(sites, 24);
  const TextureOptions options;
  const Matrix serial = SiteTexture(lab, H, W, sums, options, Serially);
  ASSERT_EQ(serial.columns, 16u);
  // Compared without tolerance, so the result may not depend on the order in which tasks add up
  // their parts.
  for (const ParallelFor& order : kOrders)
    EXPECT_EQ(SiteTexture(lab, H, W, sums, options, order).values, serial.values);
  // The flat photo has one channel but the same height and width, so the same site sums still fit
  // it.
  const std::vector<double> flat(H * W, 0.5);
  const Matrix none =
      SiteTexture(LabOf(Photo{H, W, 1, flat.data()}), H, W, sums, options, Serially);
  for (double value : none.values) EXPECT_EQ(value, 0.0);
}

TEST(PipelineDescriptors, ObservationsDropConstantColumnsAndStandardisingCentresThem) {
  const size_t H = 10, W = 10;
  const std::vector<double> grey(H * W, 0.3);
  const std::vector<double> lab = LabOf(Photo{H, W, 1, grey.data()});
  const SiteMap sites = PatchSites(H, W, 5);
  const Observations observed =
      SiteObservations(lab, H, W, SiteSums(sites, 4), ObservationOptions());
  // A flat grey photo: only the positions vary.
  EXPECT_EQ(std::vector<bool>(observed.kept, observed.kept + 5),
            (std::vector<bool>{false, false, false, true, true}));
  ASSERT_EQ(observed.X.columns, 2u);
  // Centroids use pixel positions counted from 1 and divided by the photo's size: rows 1 to 5
  // average 3, over 10 gives 0.3, and rows 6 to 10 give 0.8. The first column changes fastest
  // because patches are numbered downwards.
  const std::vector<double> centroids = {0.3, 0.8, 0.3, 0.8, 0.3, 0.3, 0.8, 0.8};
  for (size_t i = 0; i < centroids.size(); ++i)
    EXPECT_DOUBLE_EQ(observed.X.values[i], centroids[i]);
  const Matrix z = Standardised(observed.X);
  for (size_t j = 0; j < 2; ++j) {
    // EXPECT_DOUBLE_EQ allows only four units in the last place, which next to zero is almost
    // nothing, so the four values have to cancel practically exactly.
    EXPECT_DOUBLE_EQ(z.column(j)[0] + z.column(j)[1] + z.column(j)[2] + z.column(j)[3],
                     0.0);
    EXPECT_DOUBLE_EQ(SampleSpread(z.column(j), 4), 1.0);
  }
  // A constant column has no spread to divide by; the result has to be zeros, not the NaN of 0/0.
  Matrix constant(3, 1);
  constant.values = {2, 2, 2};
  EXPECT_EQ(Standardised(constant).values, (std::vector<double>{0, 0, 0}));
}

TEST(PipelineKmeans, TheSameCentresInEveryOrderAndEveryPointOnItsNearest) {
  // Three columns of four levels allow at most 64 different points, so many of the 300 coincide.
  const Matrix points = TiedFeatures(300, 3, 9);
  const Matrix serial = SeededKmeans(points, 6, 7, 100, Serially);
  for (const ParallelFor& order : kOrders)
    EXPECT_EQ(SeededKmeans(points, 6, 7, 100, order).values, serial.values);
  // Another seed must lead to other centres; without this check an implementation that ignored the
  // seed would pass.
  EXPECT_NE(SeededKmeans(points, 6, 8, 100, Serially).values, serial.values);
  const std::vector<uint32_t> words = NearestCentres(points, serial, Serially);
  for (size_t i = 0; i < points.rows; ++i) {
    double own = 0;
    std::vector<double> d(6, 0.0);
    for (size_t k = 0; k < 6; ++k)
      for (size_t j = 0; j < 3; ++j) {
        // Both matrices are stored by column, with 300 points and 6 centres per column.
        const double diff = points.values[j * 300 + i] - serial.values[j * 6 + k];
        d[k] += diff * diff;
      }
    own = d[words[i]];
    // These comparisons are exact: the chosen centre may not be farther than any other, and on an
    // equal distance its index must be the lowest. A NearestCentres that rounded its sums
    // differently could fail here on a near tie.
    for (size_t k = 0; k < 6; ++k) {
      EXPECT_LE(own, d[k]);
      if (d[k] == own) {
        EXPECT_LE(words[i], k) << "a tie goes to the lowest centre";
      }
    }
  }
}

// Once one centre is placed, every point is at distance zero from it, so the others have no
// distance to be chosen by and may attract no points. A NaN from an empty cluster would fail the
// comparison with 1.5.
TEST(PipelineKmeans, PointsThatAllCoincideStillGiveKCentres) {
  Matrix points(5, 2);
  points.values.assign(10, 1.5);
  const Matrix centres = SeededKmeans(points, 3, 1, 10, Serially);
  EXPECT_EQ(centres.rows, 3u);
  for (double value : centres.values) EXPECT_EQ(value, 1.5);
}

TEST(PipelineLabels, ModeTakesTheLowestOfTiedLabelsAndLastTheLastSample) {
  // Three sites, four samples, column-major by sample.
  const std::vector<uint32_t> samples = {0, 1, 2, 1, 1, 2, 1, 0, 0, 0, 0, 0};
  // Site 0 reads 0, 1, 1, 0 across the samples, site 1 reads 1, 1, 0, 0 and site 2 reads 2, 2, 0,
  // 0: three ties of two against two, each won by label 0.
  EXPECT_EQ(SiteLabels(samples, 3, 4, 3, false), (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(SiteLabels(samples, 3, 4, 3, true), (std::vector<uint32_t>{0, 0, 0}));
  // Two sites, two samples: site 0 reads 2, 2 and keeps 2, while site 1 reads 1, 0 and takes the
  // lower.
  const std::vector<uint32_t> two = {2, 1, 2, 0};
  EXPECT_EQ(SiteLabels(two, 2, 2, 3, false), (std::vector<uint32_t>{2, 0}));
  EXPECT_EQ(LabelImage(SiteMap{1, 1, 0}, {4, 6}), (std::vector<uint32_t>{6, 6, 4}));
}

TEST(PipelineLabels, BestChainCountsNaNAsTheLowest) {
  // Chains 1 and 2 tie at -1, and the first of them wins.
  EXPECT_EQ(BestChain({-3, -1, -1}), 1u);
  // Every comparison with NaN is false, so a plain search for the maximum that starts from the
  // leading NaN would stay at chain 0.
  EXPECT_EQ(BestChain({NAN, -5, NAN}), 1u);
  EXPECT_EQ(BestChain({NAN, NAN}), 0u);
}

// The plug-in, as the hosts call it.
std::vector<double> PhotoValues() { return TwoColourPhoto(12, 16); }

// One row per pixel and one column per channel. The photo's height, 12, is passed to the plug-in
// separately, and the 192 rows must be a multiple of it.
mxArray* PhotoArray() { return zel_standalone::DenseMatrix(12 * 16, 3, PhotoValues()); }

TEST(PipelinePlugin, SegmentsPreparationIsTheSameOnOneThreadAndOnMany) {
  std::vector<std::vector<double>> results;
  for (const char* threads : {"1", "4"}) {
    setenv("TOPICSEG_THREADS", threads, 1);
    Call sites(1, {mxCreateString("sites"), PhotoArray(), zel_standalone::Scalar(12),
                   mxCreateString("slic"), zel_standalone::Scalar(4),
                   zel_standalone::Scalar(10), zel_standalone::Scalar(10)});
    ASSERT_FALSE(sites.failed()) << sites.error();
    // The site map is duplicated because `sites` still owns its output and this call destroys its
    // own inputs; sharing the array would free it twice.
    Call prepare(3, {mxCreateString("prepare"), PhotoArray(), zel_standalone::Scalar(12),
                     mxDuplicateArray(sites.output(0)), zel_standalone::Scalar(5),
                     zel_standalone::Scalar(3), zel_standalone::Scalar(8),
                     zel_standalone::Row({1, 2}), zel_standalone::Scalar(6),
                     zel_standalone::Scalar(0.2)});
    ASSERT_FALSE(prepare.failed()) << prepare.error();
    // The site map and the three prepared outputs are joined into one vector per thread count, so
    // a single exact comparison at the end covers them all.
    std::vector<double> all = zel_standalone::Values(sites.output(0));
    for (size_t i = 0; i < 3; ++i) {
      const std::vector<double> values = zel_standalone::Values(prepare.output(i));
      all.insert(all.end(), values.begin(), values.end());
    }
    results.push_back(all);
  }
  unsetenv("TOPICSEG_THREADS");
  EXPECT_EQ(results[0], results[1]);
}

TEST(PipelinePlugin, AffinitiesAreSymmetricWithOnesOnTheDiagonal) {
  // Two neighbours per site, with the scale taken from the first. Site 2, at 3, is equally far
  // from sites 0 and 3 and takes 0, the lower, as its second neighbour.
  Call call(
      1, {mxCreateString("affinity"), zel_standalone::DenseMatrix(5, 1, {0, 1, 3, 6, 10}),
          zel_standalone::Scalar(2), zel_standalone::Scalar(1)});
  ASSERT_FALSE(call.failed()) << call.error();
  const mxArray* A = call.output(0);
  ASSERT_TRUE(mxIsSparse(A));
  // Expanded so that pairs without a stored entry read as 0; column c's entries run from starts[c]
  // up to starts[c + 1].
  std::vector<double> dense(25, 0.0);
  const mwIndex* starts = mxGetJc(A);
  for (size_t c = 0; c < 5; ++c)
    for (mwIndex at = starts[c]; at < starts[c + 1]; ++at)
      dense[mxGetIr(A)[at] + c * 5] = mxGetPr(A)[at];
  for (size_t r = 0; r < 5; ++r) {
    EXPECT_EQ(dense[r + r * 5], 1.0);
    for (size_t c = 0; c < 5; ++c) EXPECT_EQ(dense[r + c * 5], dense[c + r * 5]);
  }
  // Site 0's two nearest are 1 and 2; 0 and 4 are nobody's.
  EXPECT_GT(dense[1], 0.0);
  EXPECT_GT(dense[2], 0.0);
  EXPECT_EQ(dense[4 * 5], 0.0);

  // A single site has no neighbours at all, yet asking for 4 must be accepted and give the 1 by 1
  // matrix holding 1.
  Call one(1, {mxCreateString("affinity"), zel_standalone::Scalar(3),
               zel_standalone::Scalar(4), zel_standalone::Scalar(2)});
  ASSERT_FALSE(one.failed()) << one.error();
  EXPECT_EQ(zel_standalone::Values(one.output(0)), std::vector<double>{1.0});
}

TEST(PipelinePlugin, RefusalsNameTheFaultAndLeaveNothingBehind) {
  using zel_leaks::FailingCall;
  // Builds otherwise valid inputs, so each case spoils one of them. The cases hold functions, not
  // arrays, because ExpectCleanFailure counts the live arrays before it builds the inputs.
  auto sitesCall = [](mxArray* photo, double H, const char* method) {
    return std::vector<mxArray*>{mxCreateString("sites"),   photo,
                                 zel_standalone::Scalar(H), mxCreateString(method),
                                 zel_standalone::Scalar(4), zel_standalone::Scalar(10),
                                 zel_standalone::Scalar(10)};
  };
  auto labelCall = [](mxArray* sites, mxArray* samples) {
    return std::vector<mxArray*>{mxCreateString("label_image"), sites, samples,
                                 zel_standalone::Scalar(2), mxCreateString("mode")};
  };
  const std::vector<FailingCall> cases = {
      {"no step", 1, [] { return std::vector<mxArray*>{zel_standalone::Scalar(1)}; },
       "the first input must name a step"},
      {"unknown step", 1, [] { return std::vector<mxArray*>{mxCreateString("paint")}; },
       "no step \"paint\""},
      {"inputs", 1, [] { return std::vector<mxArray*>{mxCreateString("sites")}; },
       "the step \"sites\" takes 6 inputs"},
      {"height", 1, [=] { return sitesCall(PhotoArray(), 7, "slic"); },
       "the photo's pixels must be its height times its width"},
      {"channels", 1,
       [=] { return sitesCall(zel_standalone::DenseMatrix(4, 2, {}), 2, "slic"); },
       "the photo must have 1 or 3 channels"},
      {"NaN photo", 1,
       [=] {
         return sitesCall(zel_standalone::DenseMatrix(4, 1, {0, NAN, 0, 0}), 2, "slic");
       },
       "the photo must hold finite values"},
      {"method", 1, [=] { return sitesCall(PhotoArray(), 12, "grid"); },
       "method must be \"slic\" or \"patches\""},
      {"site without pixels", 2,
       [] {
         // The map goes up to site 3 but skips 2.
         return std::vector<mxArray*>{mxCreateString("features"),
                                      zel_standalone::DenseMatrix(4, 1, {}),
                                      zel_standalone::Scalar(2),
                                      zel_standalone::DenseMatrix(2, 2, {1, 1, 3, 3}),
                                      zel_standalone::Scalar(20),
                                      zel_standalone::Scalar(1),
                                      zel_standalone::Scalar(0.001)};
       },
       "every site from 1 to N of the site map must hold a pixel"},
      {"too few sites for the words", 1,
       [] {
         return std::vector<mxArray*>{
             mxCreateString("kmeans"), zel_standalone::Column({1, 2}),
             zel_standalone::Scalar(3), zel_standalone::Scalar(1),
             zel_standalone::Scalar(10)};
       },
       "2 sites cannot give 3 visual words"},
      {"centres", 1,
       [] {
         // The descriptors have two columns and the centres only one.
         return std::vector<mxArray*>{mxCreateString("words"),
                                      zel_standalone::DenseMatrix(2, 2, {1, 2, 3, 4}),
                                      zel_standalone::Column({1, 2})};
       },
       "the centres must have one column per descriptor column, 2, not 1"},
      {"label outside", 2,
       [=] {
         // K is 2, so label 3 is the first one out of range.
         return labelCall(zel_standalone::Column({1, 2}), zel_standalone::Column({1, 3}));
       },
       "every label of the samples must be a whole number from 1 to K"},
      {"site outside", 2,
       [=] {
         // The samples cover two sites, and the map names a third.
         return labelCall(zel_standalone::Column({1, 3}), zel_standalone::Column({1, 2}));
       },
       "the site map must hold whole numbers from 1 to N"},
      {"neighbours", 1,
       [] {
         // Two neighbours are already more than the one other site here, but the message must be
         // about the scale's rank, 3, exceeding the 2 requested.
         return std::vector<mxArray*>{
             mxCreateString("affinity"), zel_standalone::Column({1, 2}),
             zel_standalone::Scalar(2), zel_standalone::Scalar(3)};
       },
       "scale_neighbour (3) must not exceed neighbours (2)"},
  };
  for (const FailingCall& c : cases) zel_leaks::ExpectCleanFailure(c);
}

}  // namespace
