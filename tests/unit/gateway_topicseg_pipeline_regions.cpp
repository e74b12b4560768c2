// The regions of a label image: small maps whose answer is worked out by
// hand, random maps checked against what a segmentation must be (every
// region connected, of one topic, apart from its neighbours' topics, and
// big enough), and the plug-in's step with its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gateway_leak_check.h"
#include "base/standalone_mx_testing.h"
#include "pipeline/regions.h"

namespace {

using namespace zel_pipeline;
using zel_standalone::Call;

// A map written as it is seen, one text per row and one digit per pixel,
// in the column-major order of the pipeline.
struct Map {
  size_t H = 0, W = 0;
  std::vector<uint32_t> values;
};

Map FromRows(const std::vector<std::string>& rows) {
  Map map;
  map.H = rows.size();
  map.W = rows[0].size();
  map.values.resize(map.H * map.W);
  for (size_t r = 0; r < map.H; ++r)
    for (size_t c = 0; c < map.W; ++c)
      map.values[r + c * map.H] = uint32_t(rows[r][c] - '0');
  return map;
}

struct Known {
  const char* name;
  std::vector<std::string> labels;
  size_t minimum;
  std::vector<std::string> regions;
  std::vector<uint32_t> topics;
};

TEST(PipelineRegions, KnownMapsGiveTheRegionsWorkedOutByHand) {
  const Known cases[] = {
      // Numbered by first pixel down the columns: the 2s of the second row
      // come before the 1 of the first.
      {"numbered down the columns", {"01", "22"}, 1, {"02", "11"}, {0, 2, 1}},
      // Without merging, two pieces of one topic are two regions.
      {"pieces of one topic apart", {"010", "010"}, 1, {"012", "012"}, {0, 1, 0}},
      {"a speck inside a region", {"000", "010", "000"}, 2, {"000", "000", "000"}, {0}},
      // The speck of 2 shares three edges with the block of 1s and one with
      // the 0s: it takes topic 1 and joins the block, which is then big
      // enough.
      {"two specks touching",
       {"00000", "01100", "01200", "01100", "00000"},
       3,
       {"00000", "01100", "01100", "01100", "00000"},
       {0, 1}},
      // The core is smallest and joins the ring around it; the ring with
      // its core is then big enough.
      {"a core in a ring",
       {"0000000", "0111110", "0122210", "0122210", "0122210", "0111110", "0000000"},
       17,
       {"0000000", "0111110", "0111110", "0111110", "0111110", "0111110", "0000000"},
       {0, 1}},
      // A thin ring of 24 pixels between an outside and an inside of topic
      // 0: relabelled to 0, it joins both into one region.
      {"a thin ring",
       {"000000000", "011111110", "010000010", "010000010", "010000010", "010000010",
        "010000010", "011111110", "000000000"},
       25,
       {"000000000", "000000000", "000000000", "000000000", "000000000", "000000000",
        "000000000", "000000000", "000000000"},
       {0}},
      // Every square is a speck: the first (top left, topic 0) ties between
      // the 1s below and to its right, takes the one below (the lower
      // region) and joins both; each next speck then joins that region.
      {"a checkerboard", {"010", "101", "010"}, 2, {"000", "000", "000"}, {1}},
      // The pair of 1s shares three edges with the 2s above and three with
      // the 0s below: the tie goes to the lower region, the 2s (first pixel
      // 0), not to the lower topic.
      {"a tie goes to the lower region",
       {"2222", "2122", "0100", "0000"},
       3,
       {"0000", "0000", "1011", "1111"},
       {2, 0}},
      // Everything is small: merging stops at one region.
      {"more than the photo", {"01", "21"}, 100, {"00", "00"}, {1}},
  };
  for (const Known& c : cases) {
    SCOPED_TRACE(c.name);
    const Map labels = FromRows(c.labels);
    const Regions regions = SegmentRegions(labels.values, labels.H, labels.W, c.minimum);
    EXPECT_EQ(regions.map, FromRows(c.regions).values);
    EXPECT_EQ(regions.topics, c.topics);
  }
}

// The pixels of region `region` that a walk over 4-neighbours inside it
// reaches from its first pixel.
size_t Reached(const std::vector<uint32_t>& map, size_t H, size_t W, uint32_t region) {
  const size_t start = size_t(std::find(map.begin(), map.end(), region) - map.begin());
  std::vector<bool> seen(map.size(), false);
  std::vector<size_t> pending{start};
  seen[start] = true;
  size_t reached = 0;
  while (!pending.empty()) {
    const size_t p = pending.back();
    pending.pop_back();
    ++reached;
    const size_t r = p % H, c = p / H;
    for (const auto& [ok, q] : {std::pair<bool, size_t>{r > 0, p - 1},
                                {r + 1 < H, p + 1},
                                {c > 0, p - H},
                                {c + 1 < W, p + H}})
      if (ok && !seen[q] && map[q] == region) {
        seen[q] = true;
        pending.push_back(q);
      }
  }
  return reached;
}

// What a segmentation of `labels` with `minimum` must be.
void ExpectASegmentation(const Map& labels, size_t minimum, const Regions& regions) {
  const size_t H = labels.H, W = labels.W, R = regions.topics.size();
  ASSERT_EQ(regions.map.size(), H * W);
  ASSERT_GE(R, 1u);
  std::vector<size_t> area(R, 0);
  uint32_t next = 0;  // numbered by first pixel: each new region is the next number
  for (uint32_t region : regions.map) {
    ASSERT_LT(region, R);
    if (area[region]++ == 0) {
      EXPECT_EQ(region, next++);
    }
  }
  for (uint32_t region = 0; region < R; ++region) {
    EXPECT_EQ(Reached(regions.map, H, W, region), area[region]) << "region " << region;
    if (R > 1) {
      EXPECT_GE(area[region], minimum) << "region " << region;
    }
  }
  // Touching regions differ in topic, or they would be one region; and the
  // pixels of a big enough piece keep their topic.
  for (size_t c = 0; c < W; ++c)
    for (size_t r = 0; r < H; ++r) {
      const size_t p = r + c * H;
      for (const auto& [ok, q] :
           {std::pair<bool, size_t>{r + 1 < H, p + 1}, {c + 1 < W, p + H}})
        if (ok && regions.map[p] != regions.map[q]) {
          EXPECT_NE(regions.topics[regions.map[p]], regions.topics[regions.map[q]]);
        }
    }
  size_t count = 0;
  const std::vector<uint32_t> pieces = ConnectedPieces(labels.values, H, W, count);
  std::vector<size_t> pieceArea(count, 0);
  for (uint32_t piece : pieces) ++pieceArea[piece];
  for (size_t p = 0; p < H * W; ++p)
    if (pieceArea[pieces[p]] >= minimum) {
      EXPECT_EQ(regions.topics[regions.map[p]], labels.values[p]) << "pixel " << p;
    }
}

// Blobs of a few topics with speckle: many small pieces of every shape.
Map RandomLabels(size_t H, size_t W, uint32_t K, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<uint32_t> topic(0, K - 1);
  std::uniform_int_distribution<size_t> block(1, 6);
  std::bernoulli_distribution speckle(0.15);
  Map map{H, W, std::vector<uint32_t>(H * W)};
  const size_t side = block(random);
  std::vector<uint32_t> coarse((H / side + 1) * (W / side + 1));
  for (uint32_t& value : coarse) value = topic(random);
  for (size_t c = 0; c < W; ++c)
    for (size_t r = 0; r < H; ++r)
      map.values[r + c * H] = speckle(random)
                                  ? topic(random)
                                  : coarse[r / side + (c / side) * (H / side + 1)];
  return map;
}

TEST(PipelineRegions, RandomMapsGiveConnectedRegionsOfOneTopicAndTheSizeAsked) {
  for (unsigned seed = 1; seed <= 40; ++seed)
    for (size_t minimum : {size_t(0), size_t(2), size_t(5), size_t(30), size_t(400)}) {
      const size_t H = 3 + seed % 29, W = 1 + (seed * 7) % 37;
      const Map labels = RandomLabels(H, W, 2 + seed % 4, seed);
      SCOPED_TRACE("seed " + std::to_string(seed) + " minimum " +
                   std::to_string(minimum));
      ExpectASegmentation(labels, minimum, SegmentRegions(labels.values, H, W, minimum));
    }
}

// Lab planes of a map: lightness `light[label]` on every pixel of a label,
// a and b 0.
std::vector<double> Lightness(const Map& labels, const std::vector<double>& light) {
  std::vector<double> lab(3 * labels.values.size(), 0.0);
  for (size_t p = 0; p < labels.values.size(); ++p) lab[p] = light[labels.values[p]];
  return lab;
}

// Three blocks of four pixels: 0 and 1 differ by 3 in lightness, 0 and 2 by
// 30, 1 and 2 by 27; joined, 0 and 1 have the mean 51.5, 28.5 from 2.
TEST(PipelineRegions, AlikeColoursJoinTheClosestPairFirstUpToTheDistanceGiven) {
  const Map labels = FromRows({"0011", "0011", "2222"});
  const std::vector<double> lab = Lightness(labels, {50, 53, 80});
  struct Case {
    double within;
    std::vector<std::string> regions;
    std::vector<uint32_t> topics;
  };
  // Blocks 0 and 1 tie in area: the later, 1, takes topic 0; then the
  // smaller bottom row takes topic 0 of the joined pair. Joining 1 and 2
  // first would leave topic 1 or 2.
  const Case cases[] = {
      {0, {"0022", "0022", "1111"}, {0, 2, 1}},
      {2.9, {"0022", "0022", "1111"}, {0, 2, 1}},
      {3, {"0000", "0000", "1111"}, {0, 2}},
      {28.4, {"0000", "0000", "1111"}, {0, 2}},
      {28.5, {"0000", "0000", "0000"}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("within " + std::to_string(c.within));
    const Regions regions = SegmentRegions(labels.values, labels.H, labels.W, 1,
                                           AlikeColours{&lab, c.within});
    EXPECT_EQ(regions.map, FromRows(c.regions).values);
    EXPECT_EQ(regions.topics, c.topics);
  }
  // Without the colours nothing joins, whatever the distance.
  EXPECT_EQ(
      SegmentRegions(labels.values, labels.H, labels.W, 1, AlikeColours{nullptr, 100})
          .topics,
      (std::vector<uint32_t>{0, 2, 1}));
}

// The region that takes a neighbour's topic joins every neighbour of that
// topic: the middle column, nearest in colour to the 0s, takes topic 0 and
// joins both sides, so that no two touching regions share a topic.
TEST(PipelineRegions, AlikeColoursKeepTheRegionsPiecesOfOneTopic) {
  const Map labels = FromRows({"00100", "00100"});
  const std::vector<double> lab = Lightness(labels, {50, 51});
  const Regions regions =
      SegmentRegions(labels.values, labels.H, labels.W, 1, AlikeColours{&lab, 1});
  EXPECT_EQ(regions.map, FromRows({"00000", "00000"}).values);
  EXPECT_EQ(regions.topics, (std::vector<uint32_t>{0}));
}

// On random maps with random colours: connected regions of one topic,
// numbered by first pixel, each a union of the regions without colours,
// and no two touching regions left within the distance of each other.
TEST(PipelineRegions, RandomMapsJoinUntilNoTouchingRegionsAreAlike) {
  for (unsigned seed = 1; seed <= 30; ++seed)
    for (double within : {2.0, 10.0, 25.0}) {
      const size_t H = 3 + seed % 23, W = 1 + (seed * 7) % 29, P = H * W;
      const Map labels = RandomLabels(H, W, 2 + seed % 4, seed);
      std::mt19937 random(seed);
      std::uniform_real_distribution<double> value(0, 40);
      std::vector<double> lab(3 * P);
      for (double& v : lab) v = value(random);
      SCOPED_TRACE("seed " + std::to_string(seed) + " within " + std::to_string(within));
      const Regions alone = SegmentRegions(labels.values, H, W, 2);
      const Regions joined =
          SegmentRegions(labels.values, H, W, 2, AlikeColours{&lab, within});
      const size_t R = joined.topics.size();
      ASSERT_LE(R, alone.topics.size());
      std::vector<uint32_t> home(alone.topics.size(), UINT32_MAX);
      std::vector<size_t> area(R, 0);
      std::vector<double> sums(3 * R, 0.0);
      uint32_t next = 0;
      for (size_t p = 0; p < P; ++p) {
        const uint32_t region = joined.map[p];
        ASSERT_LT(region, R);
        if (area[region]++ == 0) {
          EXPECT_EQ(region, next++);
        }
        for (size_t c = 0; c < 3; ++c) sums[3 * region + c] += lab[c * P + p];
        uint32_t& was = home[alone.map[p]];
        if (was == UINT32_MAX) was = region;
        EXPECT_EQ(was, region) << "pixel " << p;
      }
      for (uint32_t region = 0; region < R; ++region)
        EXPECT_EQ(Reached(joined.map, H, W, region), area[region]) << "region " << region;
      for (size_t col = 0; col < W; ++col)
        for (size_t r = 0; r < H; ++r) {
          const size_t p = r + col * H;
          for (const auto& [ok, q] :
               {std::pair<bool, size_t>{r + 1 < H, p + 1}, {col + 1 < W, p + H}}) {
            const uint32_t x = joined.map[p], y = ok ? joined.map[q] : x;
            if (x == y) continue;
            EXPECT_NE(joined.topics[x], joined.topics[y]);
            double squared = 0;
            for (size_t c = 0; c < 3; ++c) {
              const double d = sums[3 * x + c] / area[x] - sums[3 * y + c] / area[y];
              squared += d * d;
            }
            EXPECT_GT(std::sqrt(squared), within) << "regions " << x << ", " << y;
          }
        }
    }
}

TEST(PipelineRegions, ConnectedPiecesAreThePiecesOfOneLabel) {
  size_t count = 0;
  const Map labels = FromRows({"0011", "0101", "1100"});
  EXPECT_EQ(ConnectedPieces(labels.values, labels.H, labels.W, count),
            FromRows({"0022", "0132", "1133"}).values);
  EXPECT_EQ(count, 4u);
  // A row or a column alone: the pixel before is the one above or to the
  // left.
  EXPECT_EQ(ConnectedPieces({3, 3, 1, 3}, 1, 4, count),
            (std::vector<uint32_t>{0, 0, 1, 2}));
  EXPECT_EQ(ConnectedPieces({3, 3, 1, 3}, 4, 1, count),
            (std::vector<uint32_t>{0, 0, 1, 2}));
}

// The step as the hosts call it: 1-based labels in, 1-based regions and
// topics out.
TEST(PipelinePlugin, RegionsStepNumbersFromOneAndTakesAFractionOfThePixels) {
  // 4-by-5, column-major: topic 2 everywhere but a 2-pixel speck of 1.
  std::vector<double> labels(20, 2.0);
  labels[5] = labels[6] = 1.0;
  struct Case {
    double minRegion;
    std::vector<double> topics;
  };
  // 2 pixels keep the speck, 3 do not; 0.1 of 20 pixels is 2, 0.11 rounds
  // up to 3.
  for (const Case& c : {Case{2, {2, 1}}, Case{3, {2}}, Case{0.1, {2, 1}}, Case{0.11, {2}},
                        Case{0, {2, 1}}}) {
    SCOPED_TRACE("min_region " + std::to_string(c.minRegion));
    Call call(2, {mxCreateString("regions"), zel_standalone::DenseMatrix(4, 5, labels),
                  zel_standalone::Scalar(c.minRegion)});
    ASSERT_FALSE(call.failed()) << call.error();
    ASSERT_EQ(mxGetM(call.output(0)), 4u);
    ASSERT_EQ(mxGetN(call.output(0)), 5u);
    std::vector<double> expected(20, 1.0);
    if (c.topics.size() == 2) expected[5] = expected[6] = 2.0;
    EXPECT_EQ(zel_standalone::Values(call.output(0)), expected);
    EXPECT_EQ(mxGetN(call.output(1)), 1u);
    EXPECT_EQ(zel_standalone::Values(call.output(1)), c.topics);
  }
}

TEST(PipelinePlugin, RegionsRefusalsNameTheFaultAndLeaveNothingBehind) {
  using zel_leaks::FailingCall;
  auto regionsCall = [](mxArray* labels, mxArray* minRegion) {
    return std::vector<mxArray*>{mxCreateString("regions"), labels, minRegion};
  };
  auto labels = [] { return zel_standalone::DenseMatrix(2, 2, {1, 2, 2, 1}); };
  const std::string labelText = "the label image must hold whole numbers from 1 to K";
  const std::string minText =
      "min_region must be a fraction of the photo's pixels (at least 0, below 1) or a "
      "whole "
      "number of pixels";
  const std::vector<FailingCall> cases = {
      {"inputs", 1,
       [=] {
         return std::vector<mxArray*>{mxCreateString("regions"), labels()};
       },
       "the step \"regions\" takes 2 inputs"},
      {"outputs", 3, [=] { return regionsCall(labels(), zel_standalone::Scalar(2)); },
       "the step \"regions\" gives at most 2 outputs"},
      {"text labels", 1,
       [=] { return regionsCall(mxCreateString("ab"), zel_standalone::Scalar(2)); },
       "the label image must be a full real double matrix"},
      {"no pixels", 1,
       [=] {
         return regionsCall(zel_standalone::DenseMatrix(0, 3, {}),
                            zel_standalone::Scalar(2));
       },
       "the label image must hold at least one pixel"},
      {"topic 0", 1,
       [=] {
         return regionsCall(zel_standalone::Column({1, 0}), zel_standalone::Scalar(2));
       },
       labelText},
      {"a fraction of a topic", 1,
       [=] {
         return regionsCall(zel_standalone::Column({1, 1.5}), zel_standalone::Scalar(2));
       },
       labelText},
      {"NaN topic", 1,
       [=] {
         return regionsCall(zel_standalone::Column({NAN, 1}), zel_standalone::Scalar(2));
       },
       labelText},
      {"min_region NaN", 1,
       [=] { return regionsCall(labels(), zel_standalone::Scalar(NAN)); },
       "min_region must be a finite number"},
      {"min_region text", 1, [=] { return regionsCall(labels(), mxCreateString("5")); },
       "min_region must be a finite number"},
      {"min_region two", 1,
       [=] {
         return regionsCall(labels(), zel_standalone::Row({1, 2}));
       },
       "min_region must be a finite number"},
      {"min_region negative", 1,
       [=] { return regionsCall(labels(), zel_standalone::Scalar(-0.5)); }, minText},
      {"min_region not whole", 1,
       [=] { return regionsCall(labels(), zel_standalone::Scalar(2.5)); }, minText},
  };
  for (const FailingCall& c : cases) zel_leaks::ExpectCleanFailure(c);
}

// With the photo, regions of alike grey join: 0.5 and 0.52 lie about 1.6
// apart in Lab lightness, 0.5 and 0.9 more than 20.
TEST(PipelinePlugin, RegionsStepWithThePhotoJoinsRegionsOfAlikeColour) {
  const std::vector<double> labels = {1, 1, 3, 2, 2, 3};  // 3-by-2, column-major
  const std::vector<double> grey = {0.5, 0.5, 0.9, 0.52, 0.52, 0.9};
  struct Case {
    double within;
    std::vector<double> regions, topics;
  };
  for (const Case& c :
       {Case{0, {1, 1, 2, 3, 3, 2}, {1, 3, 2}}, Case{5, {1, 1, 2, 1, 1, 2}, {1, 3}}}) {
    SCOPED_TRACE("merge_colour " + std::to_string(c.within));
    Call call(2, {mxCreateString("regions"), zel_standalone::DenseMatrix(3, 2, labels),
                  zel_standalone::Scalar(0), zel_standalone::DenseMatrix(6, 1, grey),
                  zel_standalone::Scalar(c.within)});
    ASSERT_FALSE(call.failed()) << call.error();
    EXPECT_EQ(zel_standalone::Values(call.output(0)), c.regions);
    EXPECT_EQ(zel_standalone::Values(call.output(1)), c.topics);
  }
}

TEST(PipelinePlugin, RegionsPhotoRefusalsNameTheFaultAndLeaveNothingBehind) {
  using zel_leaks::FailingCall;
  auto regionsCall = [](mxArray* photo, mxArray* within) {
    return std::vector<mxArray*>{mxCreateString("regions"),
                                 zel_standalone::DenseMatrix(2, 2, {1, 2, 2, 1}),
                                 zel_standalone::Scalar(0), photo, within};
  };
  const std::vector<FailingCall> cases = {
      {"the photo alone", 1,
       [] {
         return std::vector<mxArray*>{
             mxCreateString("regions"), zel_standalone::DenseMatrix(2, 2, {1, 2, 2, 1}),
             zel_standalone::Scalar(0), zel_standalone::Column({0, 0, 0, 0})};
       },
       "the step \"regions\" takes 2 inputs"},
      {"too few pixels", 1,
       [=] {
         return regionsCall(zel_standalone::Column({0, 0, 0}), zel_standalone::Scalar(6));
       },
       "the photo must have one row for each of the label image's 4 pixels"},
      {"two channels", 1,
       [=] {
         return regionsCall(zel_standalone::DenseMatrix(4, 2, std::vector<double>(8, 0)),
                            zel_standalone::Scalar(6));
       },
       "the photo must have 1 or 3 channels"},
      {"NaN pixel", 1,
       [=] {
         return regionsCall(zel_standalone::Column({0, NAN, 0, 0}),
                            zel_standalone::Scalar(6));
       },
       "the photo must hold finite values"},
      {"merge_colour negative", 1,
       [=] {
         return regionsCall(zel_standalone::Column({0, 0, 0, 0}),
                            zel_standalone::Scalar(-1));
       },
       "merge_colour is out of range"},
      {"merge_colour text", 1,
       [=] {
         return regionsCall(zel_standalone::Column({0, 0, 0, 0}), mxCreateString("6"));
       },
       "merge_colour must be a finite number"},
  };
  for (const FailingCall& c : cases) zel_leaks::ExpectCleanFailure(c);
}

}  // namespace
