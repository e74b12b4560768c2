// The "prepare_group" step against the "sites" and "prepare" steps of each
// photo alone, on one thread, on two and on many; its refusals, which name
// the first photo at fault and leave nothing behind; and its interrupts,
// polled on the calling thread alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gateway_leak_check.h"
#include "interrupt_check.h"
#include "base/standalone_mx_testing.h"

namespace {

using zel_standalone::Call;
using zel_standalone::Scalar;

// The values run down the columns of one channel after the other, so there must be height * width
// * channels of them; the helpers below trust the three sizes and do not check them.
struct TestPhoto {
  size_t height, width, channels;
  std::vector<double> values;
};

// Smooth colour ramps crossed by a stripe, with a little noise: SLIC and
// the textures have something to follow.
TestPhoto MakePhoto(size_t H, size_t W, size_t channels, unsigned seed) {
  // A fixed seed makes the photo the same on every run, so two calls on it can be compared value
  // by value.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> noise(-0.03, 0.03);
  TestPhoto photo{H, W, channels, std::vector<double>(H * W * channels)};
  for (size_t ch = 0; ch < channels; ++ch)
    for (size_t c = 0; c < W; ++c)
      for (size_t r = 0; r < H; ++r) {
        // Row 2, column 3 of channel 1 gives (2 * 2 + 3 * 2) % 17 = 10, so about 0.49. The factor
        // 3 - ch is unsigned, so it stays meaningful only for up to three channels, as used here.
        const double ramp = 0.2 + 0.5 * double((r * (ch + 1) + c * (3 - ch)) % 17) / 17;
        // Three columns in every nine are lifted, shifted by the seed: with seed 1 these are
        // columns 0 and 1, then 8 to 10, 17 to 19 and so on.
        const double stripe = (c + seed) % 9 < 3 ? 0.25 : 0.0;
        // In a photo of 20 x 30, row 2 and column 3 of channel 1 land at 600 + 2 + 60 = 662.
        photo.values[ch * H * W + r + c * H] =
            std::min(1.0, std::max(0.0, ramp + stripe + noise(random)));
      }
  return photo;
}

// Built at the first call and then shared by all tests as a constant. The refusals below count on
// the order and sizes: photo 2 is the one with a single channel, photo 4 has 18 rows and 22
// columns.
const std::vector<TestPhoto>& Group() {
  static const std::vector<TestPhoto> group = {
      MakePhoto(20, 30, 3, 1), MakePhoto(24, 16, 1, 2), MakePhoto(30, 30, 3, 3),
      MakePhoto(18, 22, 3, 4), MakePhoto(16, 16, 3, 5)};
  return group;
}

// One row a pixel and one column a channel, 600 x 3 for the first photo. The height cannot be read
// back from this shape, which is why it travels as an input of its own.
mxArray* PhotoArray(const TestPhoto& photo) {
  return zel_standalone::DenseMatrix(photo.height * photo.width, photo.channels,
                                     photo.values);
}

mxArray* Photos(const std::vector<TestPhoto>& group) {
  std::vector<mxArray*> photos;
  for (const TestPhoto& photo : group) photos.push_back(PhotoArray(photo));
  return zel_standalone::CellRow(photos);
}

// Must follow the same order as the cell of photos, since a height belongs to a photo by its
// position alone.
mxArray* Heights(const std::vector<TestPhoto>& group) {
  std::vector<double> heights;
  for (const TestPhoto& photo : group) heights.push_back(double(photo.height));
  return zel_standalone::Row(heights);
}

// How the sites are found, and the words' descriptor options.
struct Options {
  const char* method;
  // Handed on right after the method, for "slic" and "patches" alike.
  double size;
  std::vector<double> bins;  // empty: no words
  std::vector<double> sigmas;
};

// Shared by the "sites" step and the group step, so both sides of a comparison get the same
// settings. New arrays are made at each call.
std::vector<mxArray*> SiteInputs(const Options& o) {
  return {mxCreateString(o.method), Scalar(o.size), Scalar(10), Scalar(10)};
}

std::vector<mxArray*> PrepareInputs(const Options& o) {
  return {
      Scalar(5), Scalar(3),  zel_standalone::Row(o.bins), zel_standalone::Row(o.sigmas),
      Scalar(6), Scalar(0.2)};
}

// Positions in the list: 0 the step's name, 1 photos, 2 heights, 3 site maps (empty to have them
// found), 4 to 7 the site inputs, 8 to 13 the preparation's. That is 13 inputs after the name, and
// the refusals replace entries by these positions, so a change of order must be carried over
// there.
std::vector<mxArray*> GroupCall(const std::vector<TestPhoto>& group, mxArray* sites,
                                const Options& o) {
  std::vector<mxArray*> in = {mxCreateString("prepare_group"), Photos(group),
                              Heights(group), sites};
  for (mxArray* input : SiteInputs(o)) in.push_back(input);
  for (mxArray* input : PrepareInputs(o)) in.push_back(input);
  return in;
}

// Every stored value of an output, and for a sparse one where they lie.
std::vector<double> Bits(const mxArray* array) {
  // The two dimensions lead, so that a 2 x 3 and a 3 x 2 array of the same values do not compare
  // equal.
  std::vector<double> bits = {double(mxGetM(array)), double(mxGetN(array))};
  const std::vector<double> values = zel_standalone::Values(array);
  bits.insert(bits.end(), values.begin(), values.end());
  if (mxIsSparse(array)) {
    // The last column offset is the count of stored entries, which bounds the row indices; the
    // offsets themselves number one more than the columns.
    const size_t stored = mxGetJc(array)[mxGetN(array)];
    for (size_t i = 0; i < stored; ++i) bits.push_back(double(mxGetIr(array)[i]));
    for (size_t j = 0; j <= mxGetN(array); ++j) bits.push_back(double(mxGetJc(array)[j]));
  }
  return bits;
}

// sites, X, A, F of every photo by the steps of one photo.
std::vector<std::vector<double>> OneByOne(const Options& o) {
  std::vector<std::vector<double>> outputs;
  for (const TestPhoto& photo : Group()) {
    // The photo goes through two calls: the site map found by the first is copied into the inputs
    // of the second, and the original is still read afterwards for the result.
    std::vector<mxArray*> in = {mxCreateString("sites"), PhotoArray(photo),
                                Scalar(double(photo.height))};
    for (mxArray* input : SiteInputs(o)) in.push_back(input);
    Call sites(1, in);
    EXPECT_FALSE(sites.failed()) << sites.error();
    in = {mxCreateString("prepare"), PhotoArray(photo), Scalar(double(photo.height)),
          mxDuplicateArray(sites.output(0))};
    for (mxArray* input : PrepareInputs(o)) in.push_back(input);
    Call prepare(3, in);
    EXPECT_FALSE(prepare.failed()) << prepare.error();
    // Four entries a photo, the site map first and then the three outputs of "prepare"; Together
    // must list them in this same order.
    outputs.push_back(Bits(sites.output(0)));
    for (size_t i = 0; i < 3; ++i) outputs.push_back(Bits(prepare.output(i)));
  }
  return outputs;
}

// The step gives a cell an output with one entry a photo, while OneByOne goes photo by photo.
// Looping over photos outside and outputs inside turns one into the other: output i of photo j
// becomes entry 4 * j + i, so output 1 of photo index 2 is entry 9.
std::vector<std::vector<double>> Together(const Call& call) {
  std::vector<std::vector<double>> outputs;
  for (size_t j = 0; j < Group().size(); ++j)
    for (size_t i = 0; i < 4; ++i)
      outputs.push_back(Bits(mxGetCell(call.output(i), static_cast<mwIndex>(j))));
  return outputs;
}

// Fewer threads than photos, two photos a thread's share, and more threads
// than photos.
const char* const kThreadCounts[] = {"1", "2", "3", "16"};

TEST(PipelineGroup, EveryPhotoGetsWhatTheStepsOfOnePhotoGiveIt) {
  const Options cases[] = {
      {"slic", 4, {8}, {1, 2}},  // the recipe's texture serves the words
      {"slic", 5, {6}, {1.5}},   // the words' descriptors of their own
      {"patches", 4, {}, {}},    // no words
  };
  for (const Options& o : cases) {
    SCOPED_TRACE(std::string(o.method) + " words " + std::to_string(o.bins.size()));
    setenv("TOPICSEG_THREADS", "1", 1);
    // Computed once per case on one thread, then held against every thread count, so a result that
    // depended on how photos are shared out would show.
    const std::vector<std::vector<double>> expected = OneByOne(o);
    for (const char* threads : kThreadCounts) {
      SCOPED_TRACE(std::string("threads ") + threads);
      setenv("TOPICSEG_THREADS", threads, 1);
      // With an empty input for the site maps the step finds them itself, by the method and size
      // in the options.
      Call found(4, GroupCall(Group(), zel_standalone::Empty(), o));
      ASSERT_FALSE(found.failed()) << found.error();
      EXPECT_EQ(Together(found), expected);
      // The site maps found, given back: the same once more.
      std::vector<mxArray*> maps;
      // Copies are taken because the first call's outputs stay in place while the second call gets
      // arrays of its own.
      for (size_t j = 0; j < Group().size(); ++j)
        maps.push_back(mxDuplicateArray(mxGetCell(found.output(0), mwIndex(j))));
      Call given(4, GroupCall(Group(), zel_standalone::CellRow(maps), o));
      ASSERT_FALSE(given.failed()) << given.error();
      EXPECT_EQ(Together(given), expected);
    }
  }
  unsetenv("TOPICSEG_THREADS");
}

TEST(PipelineGroup, FewerOutputsAreTheFirstOnes) {
  const Options o = {"slic", 4, {8}, {1, 2}};
  setenv("TOPICSEG_THREADS", "3", 1);
  Call all(4, GroupCall(Group(), zel_standalone::Empty(), o));
  Call two(2, GroupCall(Group(), zel_standalone::Empty(), o));
  // Cleared before the assertions, since a failing ASSERT leaves the test at once and would
  // otherwise hand the setting on to later tests.
  unsetenv("TOPICSEG_THREADS");
  ASSERT_FALSE(all.failed()) << all.error();
  ASSERT_FALSE(two.failed()) << two.error();
  for (size_t i = 0; i < 2; ++i)
    for (size_t j = 0; j < Group().size(); ++j)
      EXPECT_EQ(Bits(mxGetCell(two.output(i), mwIndex(j))),
                Bits(mxGetCell(all.output(i), mwIndex(j))));
}

// The group with photo `at` (0-based) replaced.
std::vector<TestPhoto> WithPhoto(std::vector<TestPhoto> group, size_t at,
                                 TestPhoto photo) {
  // The group arrives by value, so the shared photos stay as they are and calls can be nested to
  // spoil two photos.
  group[at] = photo;
  return group;
}

TEST(PipelineGroup, RefusalsNameTheFirstPhotoAtFaultAndLeaveNothingBehind) {
  using zel_leaks::FailingCall;
  const Options o = {"slic", 4, {8}, {1, 2}};
  TestPhoto nan = Group()[1];
  // Row 7 of the first column; one bad value is enough to have the photo refused.
  nan.values[7] = NAN;
  TestPhoto twoChannels = Group()[0];
  twoChannels.channels = 2;
  // The values are cut to 20 * 30 * 2 = 1200 to match, so the number of channels is all that is
  // wrong with this photo.
  twoChannels.values.resize(twoChannels.height * twoChannels.width * 2);
  // Gives back a builder, not the arrays: it holds its own copy of the group, so it outlives the
  // temporary it was given, and each run of it makes a new set of inputs. The second pair of
  // brackets in the cases below runs it.
  auto found = [=](const std::vector<TestPhoto>& group) {
    return [=] { return GroupCall(group, zel_standalone::Empty(), o); };
  };
  // Site maps of patches of 8 pixels for every photo, one of them with a
  // site that holds no pixel.
  auto maps = [](size_t gapAt) {
    std::vector<mxArray*> cells;
    for (size_t j = 0; j < Group().size(); ++j) {
      const TestPhoto& photo = Group()[j];
      std::vector<double> sites(photo.height * photo.width);
      // Integer division makes bands of 8 rows across the whole width: in 30 rows, rows 0 to 7 are
      // site 1 and rows 24 to 29 site 4. In the photo at gapAt all numbers go up by one, 2 to 5,
      // which leaves site 1 without a pixel.
      for (size_t p = 0; p < sites.size(); ++p)
        sites[p] = double((p % photo.height) / 8 + 1 + (j == gapAt ? 1 : 0));
      cells.push_back(zel_standalone::DenseMatrix(photo.height, photo.width, sites));
    }
    return zel_standalone::CellRow(cells);
  };
  // Photo 2 holds the NaN and photo 4 the two channels. On several threads photo 4 may be looked
  // at first, yet the message must still name photo 2.
  std::vector<TestPhoto> twoBad = WithPhoto(WithPhoto(Group(), 1, nan), 3, twoChannels);
  const std::vector<FailingCall> cases = {
      {"inputs", 4,
       [] {
         return std::vector<mxArray*>{mxCreateString("prepare_group"), Scalar(1)};
       },
       "the step \"prepare_group\" takes 13 inputs"},
      {"not a cell", 4,
       [=] { return zel_leaks::Replace(found(Group())(), 1, PhotoArray(Group()[0])); },
       "the photos must be a cell of at least one photo"},
      {"heights", 4,
       [=] {
         return zel_leaks::Replace(found(Group())(), 2, zel_standalone::Row({20, 24}));
       },
       "give one height per photo: 5 photos but 2 heights"},
      {"site maps", 4,
       [=] {
         return zel_leaks::Replace(found(Group())(), 3,
                                   zel_standalone::CellRow({Scalar(1)}));
       },
       "the site maps must be a cell of one per photo, 5, or empty"},
      {"method", 4,
       [=] { return zel_leaks::Replace(found(Group())(), 4, mxCreateString("grid")); },
       "method must be \"slic\" or \"patches\""},
      {"neighbours", 4,
       [=] { return zel_leaks::Replace(found(Group())(), 9, Scalar(9)); },
       "scale_neighbour (9) must not exceed neighbours (5)"},
      {"a text for a photo", 4,
       [=] {
         std::vector<mxArray*> in = found(Group())();
         // Cells count from 0 and the messages from 1, so index 2 is refused as photo 3.
         mxSetCell(in[1], 2, mxCreateString("photo.png"));
         return in;
       },
       "photo 3: the photo must be a full real double matrix"},
      {"NaN in the middle", 4, found(WithPhoto(Group(), 1, nan)),
       "photo 2: the photo must hold finite values"},
      {"the first of two bad photos", 4, found(twoBad),
       "photo 2: the photo must hold finite values"},
      {"height", 4,
       [=] {
         // Only the fourth height is off, 17 for 18: the photo has 18 * 22 = 396 pixels, which 17
         // does not divide.
         return zel_leaks::Replace(found(Group())(), 2,
                                   zel_standalone::Row({20, 24, 30, 17, 16}));
       },
       "photo 4: the photo's pixels must be its height times its width"},
      {"site without pixels", 4,
       [=] { return zel_leaks::Replace(found(Group())(), 3, maps(2)); },
       "photo 3: every site from 1 to N of the site map must hold a pixel"},
  };
  // The same messages are expected on one thread and on four, so which photo is named may not hang
  // on timing.
  for (const char* threads : {"1", "4"}) {
    setenv("TOPICSEG_THREADS", threads, 1);
    for (const FailingCall& c : cases) zel_leaks::ExpectCleanFailure(c);
  }
  unsetenv("TOPICSEG_THREADS");
}

TEST(PipelineGroup, AnInterruptEndsTheGroupOnOneThreadAndOnMany) {
  const Options o = {"slic", 4, {8}, {1, 2}};
  for (unsigned threads : {1u, 2u, 4u})
    for (int polls : {0, 1}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + " polls " +
                   std::to_string(polls));
      // The inputs are built anew for each of the six runs.
      zel_test::ExpectInterrupted(TopicsegPipeline, 4,
                                  GroupCall(Group(), zel_standalone::Empty(), o), threads,
                                  polls);
    }
}

// The host's poll is the calling thread's: the workers only learn from it.
TEST(PipelineGroup, OnlyTheCallingThreadPollsTheHost) {
  const Options o = {"slic", 4, {8}, {1, 2}};
  const std::thread::id caller = std::this_thread::get_id();
  int polls = 0;
  bool elsewhere = false;
  zel::CallContext context;
  // The step is called directly here, with the thread count in the context instead of the
  // environment variable.
  context.threads = 4;
  // The poll only takes notes and never asks for a stop, so the step runs to its end and fills all
  // four outputs.
  context.pollInterrupt = [&] {
    ++polls;
    if (std::this_thread::get_id() != caller) elsewhere = true;
  };
  std::vector<mxArray*> inputs = GroupCall(Group(), zel_standalone::Empty(), o);
  // A read-only view of the same arrays; the first list is kept to free them at the end.
  std::vector<const mxArray*> in(inputs.begin(), inputs.end());
  std::vector<mxArray*> out(4, nullptr);
  TopicsegPipeline(4, out.data(), static_cast<int>(in.size()), in.data(), context);
  // Without at least one poll the check on the threads below would pass while proving nothing.
  EXPECT_GT(polls, 0);
  EXPECT_FALSE(elsewhere);
  // No Call object holds these arrays, so the test frees them itself; destroying a cell frees the
  // arrays inside it too.
  for (mxArray* array : out) mxDestroyArray(array);
  for (mxArray* input : inputs) mxDestroyArray(input);
}

}  // namespace
