// The seeded random source of a sampler: the primary engine, the uniform
// stream seeded from it, the random initial labels and the seed conversion.
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core_sampler_fixtures.h"

namespace {

// MT19937 written out from its definition, independent of the library: the
// generator whose state words are set directly.
class ReferenceTwister {
 public:
  // Starting at index 624 marks the words as used up, so the first draw regenerates them. The
  // given words are a seed state and are never output themselves.
  explicit ReferenceTwister(const std::array<uint32_t, 624>& words)
      : state_(words), index_(624) {}
  // The shifts and masks temper the output only; the stored word stays unchanged for the next
  // regeneration.
  uint32_t Next() {
    if (index_ == 624) Regenerate();
    uint32_t y = state_[index_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
  }

 private:
  void Regenerate() {
    // Works in place and must ascend: from i = 227 on, (i + 397) % 624 refers to words already
    // renewed in this pass, and the last word combines with the new word 0.
    for (unsigned i = 0; i < 624; ++i) {
      const uint32_t y =
          (state_[i] & 0x80000000u) | (state_[(i + 1) % 624] & 0x7FFFFFFFu);
      state_[i] = state_[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    }
    index_ = 0;
  }
  std::array<uint32_t, 624> state_;
  unsigned index_;
};

// The standard MT19937 seeding recurrence, which relies on unsigned arithmetic wrapping modulo
// 2^32.
std::array<uint32_t, 624> InitialWords(uint32_t seed) {
  std::array<uint32_t, 624> x;
  x[0] = seed;
  for (uint32_t i = 1; i < 624; ++i)
    x[i] = 1812433253u * (x[i - 1] ^ (x[i - 1] >> 30)) + i;
  return x;
}

TEST(RandomSource, PrimaryEngineGivesTheReferenceStream) {
  ZelSamplerType s;
  s.SetSeed(5489);
  boost::random::mt19937& engine = *s.randomEngine;
  EXPECT_EQ(engine(), 3499211612u);
  // Discards draws 2 to 9999, so the next check sees the 10000th, the value the C++ standard gives
  // for a default-seeded mt19937.
  for (int i = 2; i < 10000; ++i) engine();
  EXPECT_EQ(engine(), 4123659995u);
  EXPECT_EQ(s.seed, 5489u);
}

// Rebuilds the expected chain with the reference generator alone: seed, 624 primary outputs, then
// those outputs as the state of a second twister.
TEST(RandomSource, UniformsComeFromATwisterSeededWithThePrimaryOutputs) {
  for (uint32_t seed : {5489u, 0u, 123456789u, 4294967295u}) {
    ZelSamplerType s;
    s.SetSeed(seed);
    // The primary outputs, from the reference generator fed the seeded state.
    ReferenceTwister primary(InitialWords(seed));
    std::array<uint32_t, 624> outputs;
    for (uint32_t& o : outputs) o = primary.Next();
    ReferenceTwister uniforms(outputs);
    const double twoToMinus32 = 1.0 / 4294967296.0;
    EXPECT_EQ(s.uniformSource->factor, twoToMinus32);
    // Going past 624 draws also checks the second block of state. The comparison can be exact
    // because scaling a 32-bit integer by 2^-32 loses nothing in double.
    for (int i = 0; i < 700; ++i)  // across the first regeneration
      ASSERT_EQ((*s.uniformSource)(), uniforms.Next() * twoToMinus32)
          << "seed " << seed << " draw " << i;
    // Seeding the uniforms drew nothing from the primary engine.
    EXPECT_EQ((*s.randomEngine)(), outputs[0]);
  }
}

// Extra draws and a different seed come in between, so a leftover position in either stream would
// show after seeding with 77 again.
TEST(RandomSource, SecondSeedRestartsBothStreams) {
  ZelSamplerType s;
  s.SetSeed(77);
  const double first = (*s.uniformSource)();
  (*s.uniformSource)();
  (*s.randomEngine)();
  s.SetSeed(78);
  const double other = (*s.uniformSource)();
  s.SetSeed(77);
  EXPECT_EQ((*s.uniformSource)(), first);
  EXPECT_NE(other, first);
  boost::random::mt19937 fresh(77);
  EXPECT_EQ(*s.randomEngine, fresh);
}

TEST(RandomSource, RandomLabelsDependOnlyOnSeedNAndK) {
  zel_test::ImageInputs in;
  in.n = 50;
  in.alpha = {1, 1, 1, 1};
  zel_test::Image a, b;
  zel_test::SetUpImage(a, in);
  zel_test::SetUpImage(b, in);
  EXPECT_EQ(a.sampler.labels, b.sampler.labels);
  const std::vector<unsigned> firstDraw = a.sampler.labels;
  const boost::random::mt19937 engineBefore = *a.sampler.randomEngine;
  // Asking for random labels again repeats the first draw and leaves the primary engine where it
  // was, so the labels do not depend on how often they are requested.
  a.sampler.SetInitialState(nullptr, 0);
  EXPECT_EQ(a.sampler.labels, firstDraw);
  EXPECT_EQ(*a.sampler.randomEngine, engineBefore);
  // Uniform over 0..K-1: all four topics occur among 50 sites, none beyond.
  std::vector<unsigned> seen(4, 0);
  // at() throws for a label of 4 or more, which turns an out-of-range label into a test failure.
  for (unsigned label : firstDraw) ++seen.at(label);
  for (unsigned count : seen) EXPECT_GT(count, 0u);
  EXPECT_EQ(a.sampler.topicCounts, seen);

  in.seed = 5490;
  zel_test::Image c;
  zel_test::SetUpImage(c, in);
  EXPECT_NE(c.sampler.labels, firstDraw);
}

// With K = 1 the draw has only one possible result, and all 20 sites must be counted under it.
TEST(RandomSource, OneTopicGivesAllLabelsZero) {
  zel_test::ImageInputs in;
  in.n = 20;
  in.alpha = {2.5};
  zel_test::Image image;
  zel_test::SetUpImage(image, in);
  EXPECT_EQ(image.sampler.labels, std::vector<unsigned>(20, 0u));
  EXPECT_EQ(image.sampler.topicCounts, std::vector<unsigned>{20u});
}

TEST(RandomSource, LowBits32TruncatesThenWraps) {
  const struct {
    double value;
    uint32_t expected;
  } cases[] = {
      {-1.0, 4294967295u}, {4294967296.0, 0u},          {3.9, 3u},
      {-3.9, 4294967293u}, {4294967295.0, 4294967295u}, {0.0, 0u},
      {-0.7, 0u},          {4294967297.5, 1u},          {-9223372036854775808.0, 0u},
  };
  for (const auto& c : cases) EXPECT_EQ(LowBits32(c.value), c.expected) << c.value;
}

}  // namespace
