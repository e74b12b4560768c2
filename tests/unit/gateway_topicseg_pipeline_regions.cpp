// The regions of a label image: small maps whose answer is worked out by
// hand, random maps checked against what a segmentation must be (every
// region connected, of one topic, apart from its neighbours' topics, and
// big enough), and the plug-in's step with its refusals.
#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
