// The preparation's fast steps (the texture's blur, SLIC's assignment, the
// colour conversion) against their straightforward forms, kept here: the
// same bits on random photos of odd sizes, down to a single pixel and to
// photos narrower than a blur's reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/photo.h"
#include "pipeline/site_descriptors.h"
#include "pipeline/site_map.h"

namespace {

using namespace zel_pipeline;

// Tasks run backwards, and on three threads at once: a result that
// depended on how the tasks are shared out would differ from the serial one.
void Backwards(size_t count, const std::function<void(size_t)>& task) {
  for (size_t i = count; i-- > 0;) task(i);
}

void OnThreeThreads(size_t count, const std::function<void(size_t)>& task) {
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 3; ++t)
    threads.emplace_back([&, t] {
      for (size_t i = t; i < count; i += 3) task(i);
    });
  for (std::thread& thread : threads) thread.join();
}

const ParallelFor kOrders[] = {Serially, Backwards, OnThreeThreads};

struct Size {
  size_t height, width;
};

std::string Describe(Size size) {
  return std::to_string(size.height) + "x" + std::to_string(size.width);
}

// Single pixels, single rows and columns, photos narrower than the widest
// blur's reach (radius 18), and sizes that end inside a block of rows or a
// task of lines.
const Size kSizes[] = {{1, 1},   {1, 29}, {29, 1},  {2, 3},   {5, 7},     {17, 40},
                       {40, 17}, {37, 2}, {63, 65}, {97, 33}, {130, 131}, {481, 3}};

// The bits of every value, so that 0.0 and -0.0 differ too.
std::vector<uint64_t> Bits(const std::vector<double>& values) {
  std::vector<uint64_t> bits(values.size());
  std::memcpy(bits.data(), values.data(), values.size() * sizeof(double));
  return bits;
}

std::vector<double> RandomValues(size_t n, double low, double high, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(low, high);
  std::vector<double> values(n);
  for (double& v : values) v = value(random);
  return values;
}

// The blur as it was first written: taps summing to 1, and each line blurred
// in place through a copy, the index of every tap clamped to the line.
std::vector<double> ReferenceTaps(double sigma) {
  const long radius = static_cast<long>(std::ceil(3.0 * sigma));
  std::vector<double> taps;
  double total = 0.0;
  for (long t = -radius; t <= radius; ++t) {
    taps.push_back(std::exp(-double(t * t) / (2.0 * sigma * sigma)));
    total += taps.back();
  }
  for (double& tap : taps) tap /= total;
  return taps;
}

void ReferenceBlurLine(double* values, size_t length, size_t stride,
                       const std::vector<double>& taps) {
  const long radius = long(taps.size() / 2);
  std::vector<double> line(length);
  for (size_t i = 0; i < length; ++i) line[i] = values[i * stride];
  for (size_t i = 0; i < length; ++i) {
    double sum = 0.0;
    for (long t = -radius; t <= radius; ++t) {
      const long j = std::min(std::max(long(i) + t, 0L), long(length) - 1);
      sum += taps[size_t(t + radius)] * line[size_t(j)];
    }
    values[i * stride] = sum;
  }
}

void ReferenceBlur(std::vector<double>& image, size_t H, size_t W, double sigma) {
  const std::vector<double> taps = ReferenceTaps(sigma);
  for (size_t c = 0; c < W; ++c) ReferenceBlurLine(image.data() + c * H, H, 1, taps);
  for (size_t r = 0; r < H; ++r) ReferenceBlurLine(image.data() + r, W, H, taps);
}

// Values of both signs, with runs of zeros as in the texture's energy maps
// (a product of -0.0 must leave a sum as it left it before).
std::vector<double> BlurInput(Size size, unsigned seed) {
  std::vector<double> image = RandomValues(size.height * size.width, -1.0, 1.0, seed);
  for (size_t p = 0; p < image.size(); ++p)
    if (p % 7 < 3) image[p] = p % 2 ? 0.0 : -0.0;
  return image;
}

TEST(PipelinePreparation, BlurIsTheClampedBlurBitForBit) {
  unsigned seed = 1;
  for (const Size& size : kSizes) {
    for (double sigma : {0.2, 1.0, 2.0, 2.7, 6.0}) {
      SCOPED_TRACE(Describe(size) + " sigma " + std::to_string(sigma));
      const std::vector<double> image = BlurInput(size, seed++);
      std::vector<double> expected = image;
      ReferenceBlur(expected, size.height, size.width, sigma);
      for (const ParallelFor& order : kOrders) {
        std::vector<double> blurred = image;
        Blur(blurred, size.height, size.width, sigma, order);
        EXPECT_EQ(Bits(blurred), Bits(expected));
      }
    }
  }
}

}  // namespace
