// The preparation's fast steps (the texture's blur, SLIC's assignment, the
// colour conversion, the texture) against their straightforward forms,
// kept here: the
// same bits on random photos of odd sizes, down to a single pixel and to
// photos narrower than a blur's reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pipeline/photo.h"
#include "pipeline/site_descriptors.h"
#include "pipeline/site_map.h"
#include "task_orders.h"

namespace {

using namespace zel_pipeline;

using zel_test::Backwards;
const ParallelFor OnThreeThreads = zel_test::OnThreads<3>;

const ParallelFor kOrders[] = {Serially, Backwards, OnThreeThreads};

struct Size {
  size_t height, width;
};

std::string Text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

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
      SCOPED_TRACE(Describe(size) + " sigma " + Text(sigma));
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

// SLIC as it was first written: every pixel looks up the centres of the nine
// cells around its own, each distance computed in full.
struct ReferenceCentres {
  std::vector<double> colour[3];
  std::vector<double> row, column;
};

SiteMap ReferenceSlic(const std::vector<double>& lab, size_t H, size_t W, double step,
                      double compactness, unsigned rounds) {
  const size_t P = H * W;
  auto cells = [&](size_t length) {
    return static_cast<size_t>(std::max(1.0, std::floor(length / step + 0.5)));
  };
  const size_t ny = cells(H), nx = cells(W), K = ny * nx;
  ReferenceCentres centres;
  for (auto& channel : centres.colour) channel.resize(K);
  centres.row.resize(K);
  centres.column.resize(K);
  for (size_t gx = 0; gx < nx; ++gx)
    for (size_t gy = 0; gy < ny; ++gy) {
      const size_t k = gy + gx * ny;
      centres.row[k] = (gy + 0.5) * H / ny + 0.5;
      centres.column[k] = (gx + 0.5) * W / nx + 0.5;
      const size_t r = size_t(std::min(std::floor(centres.row[k] + 0.5), double(H)));
      const size_t c = size_t(std::min(std::floor(centres.column[k] + 0.5), double(W)));
      for (size_t channel = 0; channel < 3; ++channel)
        centres.colour[channel][k] = lab[channel * P + (r - 1) + (c - 1) * H];
    }
  const double scale = compactness / step;
  const double weight = scale * scale;
  std::vector<uint32_t> label(P, 0);
  for (unsigned round = 0; round < rounds; ++round) {
    for (size_t c = 0; c < W; ++c) {
      const long cellColumn =
          long(std::min(size_t(std::floor(double(c) * nx / W)), nx - 1));
      for (size_t r = 0; r < H; ++r) {
        const long cellRow =
            long(std::min(size_t(std::floor(double(r) * ny / H)), ny - 1));
        const size_t p = r + c * H;
        double best = std::numeric_limits<double>::infinity();
        for (long gy = cellRow - 1; gy <= cellRow + 1; ++gy) {
          if (gy < 0 || gy >= long(ny)) continue;
          for (long gx = cellColumn - 1; gx <= cellColumn + 1; ++gx) {
            if (gx < 0 || gx >= long(nx)) continue;
            const size_t k = size_t(gy) + size_t(gx) * ny;
            const double dl = lab[p] - centres.colour[0][k];
            const double da = lab[P + p] - centres.colour[1][k];
            const double db = lab[2 * P + p] - centres.colour[2][k];
            const double drow = double(r + 1) - centres.row[k];
            const double dcol = double(c + 1) - centres.column[k];
            const double d =
                (dl * dl + da * da + db * db) + weight * (drow * drow + dcol * dcol);
            if (d < best) {
              best = d;
              label[p] = uint32_t(k);
            }
          }
        }
      }
    }
    std::vector<double> count(K, 0.0), sums[5];
    for (auto& sum : sums) sum.assign(K, 0.0);
    for (size_t c = 0; c < W; ++c)
      for (size_t r = 0; r < H; ++r) {
        const size_t p = r + c * H;
        count[label[p]] += 1.0;
        for (size_t channel = 0; channel < 3; ++channel)
          sums[channel][label[p]] += lab[channel * P + p];
        sums[3][label[p]] += double(r + 1);
        sums[4][label[p]] += double(c + 1);
      }
    for (size_t k = 0; k < K; ++k) {
      if (count[k] == 0.0) continue;
      for (size_t channel = 0; channel < 3; ++channel)
        centres.colour[channel][k] = sums[channel][k] / count[k];
      centres.row[k] = sums[3][k] / count[k];
      centres.column[k] = sums[4][k] / count[k];
    }
  }
  std::vector<uint32_t> number(K, 0);
  for (uint32_t k : label) number[k] = 1;
  uint32_t next = 0;
  for (uint32_t& n : number) n = n ? next++ : 0;
  for (uint32_t& k : label) k = number[k];
  return label;
}

// A random RGB photo, its values on a grid of `levels` steps when given
// (flat patches, so that many distances tie), else spread.
std::vector<double> RandomRgb(Size size, unsigned levels, unsigned seed) {
  std::vector<double> rgb = RandomValues(3 * size.height * size.width, 0.0, 1.0, seed);
  if (levels)
    for (double& value : rgb) value = std::floor(value * levels) / levels;
  return rgb;
}

// Steps from one pixel to more than the photo, cells of uneven heights, no
// weight on position, and weights so great that distances overflow: a
// pixel nearer to no centre than infinity keeps its label of the round
// before.
TEST(PipelinePreparation, SlicSitesAreTheStraightforwardAssignmentsBitForBit) {
  unsigned seed = 100;
  for (const Size& size : kSizes) {
    for (unsigned levels : {0u, 3u}) {
      const std::vector<double> rgb = RandomRgb(size, levels, seed++);
      const std::vector<double> lab =
          LabOf(Photo{size.height, size.width, 3, rgb.data()});
      for (double step : {1.0, 3.0, 7.5, 12.0, 50.0}) {
        for (double compactness : {0.0, 10.0, 3e154, 1e200}) {
          SCOPED_TRACE(Describe(size) + " levels " + std::to_string(levels) + " step " +
                       Text(step) + " compactness " + Text(compactness));
          const SiteMap expected =
              ReferenceSlic(lab, size.height, size.width, step, compactness, 3);
          for (const ParallelFor& order : kOrders)
            EXPECT_EQ(
                SlicSites(lab, size.height, size.width, step, compactness, 3, order),
                expected);
        }
      }
    }
  }
}

// The colour conversion as it was first written: every channel value through
// the sRGB curve, every pixel on its own.
double ReferenceLinear(double value) {
  value = std::min(std::max(value, 0.0), 1.0);
  if (value > 0.04045) return std::pow((value + 0.055) / 1.055, 2.4);
  return value / 12.92;
}

double ReferenceCurve(double t) {
  if (t > 0.008856) return std::pow(t, 1.0 / 3.0);
  return 7.787 * t + 16.0 / 116.0;
}

std::vector<double> ReferenceLab(const Photo& photo) {
  const double toXyz[3][3] = {{0.412453, 0.357580, 0.180423},
                              {0.212671, 0.715160, 0.072169},
                              {0.019334, 0.119193, 0.950227}};
  const double white[3] = {0.95047, 1.0, 1.08883};
  const size_t P = photo.pixels();
  std::vector<double> lab(3 * P);
  for (size_t p = 0; p < P; ++p) {
    double rgb[3], t[3], f[3];
    for (size_t c = 0; c < 3; ++c)
      rgb[c] = ReferenceLinear(photo.values[(photo.channels == 3 ? c * P : 0) + p]);
    for (size_t row = 0; row < 3; ++row) {
      t[row] =
          (toXyz[row][0] * rgb[0] + toXyz[row][1] * rgb[1] + toXyz[row][2] * rgb[2]) /
          white[row];
      f[row] = ReferenceCurve(t[row]);
    }
    lab[p] = t[1] > 0.008856 ? 116.0 * f[1] - 16.0 : 903.3 * t[1];
    lab[P + p] = 500.0 * (f[0] - f[1]);
    lab[2 * P + p] = 200.0 * (f[1] - f[2]);
  }
  return lab;
}

// Channel values as photos hold them: the levels of an 8-bit photo (k / 255,
// as the hosts convert them), of a 16-bit one, and any value in [0, 1];
// and a few 8-bit levels with their neighbours, 0.0 and -0.0, values
// outside [0, 1], NaN and infinities (which no host passes on), so that
// colours recur with the bits of others that share their slots of
// remembered values.
std::vector<double> ChannelValues(const char* kind, size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> level(0, 255), wide(0, 65535), pick(0, 7), few(0, 3);
  std::uniform_real_distribution<double> unit(0.0, 1.0), beyond(-0.5, 1.5);
  const int fewLevels[] = {0, 10, 11, 255};
  std::vector<double> values(n);
  for (double& value : values) {
    const std::string k = kind;
    if (k == "8-bit") {
      value = level(random) / 255.0;
    } else if (k == "16-bit") {
      value = wide(random) / 65535.0;
    } else if (k == "unit") {
      value = unit(random);
    } else {
      const double near = fewLevels[few(random)] / 255.0;
      const double choices[] = {near,
                                std::nextafter(near, 2.0),
                                std::nextafter(near, -1.0),
                                -0.0,
                                0.0,
                                beyond(random),
                                std::numeric_limits<double>::quiet_NaN(),
                                random() % 2 ? INFINITY : -INFINITY};
      value = choices[pick(random)];
    }
  }
  return values;
}

TEST(PipelinePreparation, LabIsTheStraightforwardConversionBitForBit) {
  unsigned seed = 200;
  for (const char* kind : {"8-bit", "16-bit", "unit", "mixed"}) {
    for (const Size& size : kSizes) {
      for (size_t channels : {1, 3}) {
        SCOPED_TRACE(std::string(kind) + " " + Describe(size) + " channels " +
                     std::to_string(channels));
        const std::vector<double> values =
            ChannelValues(kind, channels * size.height * size.width, seed++);
        const Photo photo{size.height, size.width, channels, values.data()};
        EXPECT_EQ(Bits(LabOf(photo)), Bits(ReferenceLab(photo)));
      }
    }
  }
}

// Photos of several runs of pixels, the last one short, in every order of
// the runs: each run remembers its own colours, and must give the bits
// the conversion gives.
TEST(PipelinePreparation, LabInRunsOfPixelsIsTheStraightforwardConversion) {
  unsigned seed = 300;
  for (const char* kind : {"8-bit", "mixed"}) {
    for (const Size& size : {Size{257, 300}, Size{1, 70000}}) {
      SCOPED_TRACE(std::string(kind) + " " + Describe(size));
      const std::vector<double> values =
          ChannelValues(kind, 3 * size.height * size.width, seed++);
      const Photo photo{size.height, size.width, 3, values.data()};
      const std::vector<uint64_t> expected = Bits(ReferenceLab(photo));
      for (const ParallelFor& order : kOrders)
        EXPECT_EQ(Bits(LabOf(photo, order)), expected);
    }
  }
}

// The texture as it was first written: one blur, its gradients, and one
// orientation bin's energy map after the other, each blurred whole, summed
// over each site's pixels in column-major order.
std::vector<double> ReferenceTexture(const std::vector<double>& lab, size_t H, size_t W,
                                     const SiteMap& sites, size_t N,
                                     const TextureOptions& options) {
  const double pi = 3.14159265358979323846;
  const size_t P = H * W;
  const unsigned bins = options.orientationBins;
  std::vector<double> texture;
  std::vector<double> pixels(N, 0.0);
  for (uint32_t site : sites) pixels[site] += 1.0;
  for (double sigma : options.blurSigmas) {
    std::vector<double> smooth(lab.begin(), lab.begin() + P);
    for (double& value : smooth) value /= 100.0;
    ReferenceBlur(smooth, H, W, sigma);
    std::vector<double> magnitude(P);
    std::vector<unsigned> bin(P);
    for (size_t c = 0; c < W; ++c)
      for (size_t r = 0; r < H; ++r) {
        const double gx =
            (smooth[r + std::min(c + 1, W - 1) * H] - smooth[r + (c ? c - 1 : 0) * H]) /
            2.0;
        const double gy =
            (smooth[std::min(r + 1, H - 1) + c * H] - smooth[(r ? r - 1 : 0) + c * H]) /
            2.0;
        magnitude[r + c * H] = std::sqrt(gx * gx + gy * gy);
        double orientation = std::fmod(std::atan2(gy, gx), pi);
        if (orientation < 0.0) orientation += pi;
        bin[r + c * H] =
            unsigned(std::min(std::floor(orientation / pi * bins), double(bins - 1)));
      }
    for (unsigned b = 0; b < bins; ++b) {
      std::vector<double> energy(P);
      for (size_t p = 0; p < P; ++p) energy[p] = bin[p] == b ? magnitude[p] : 0.0;
      if (options.integrationSigma > 0)
        ReferenceBlur(energy, H, W, options.integrationSigma);
      std::vector<double> total(N, 0.0);
      for (size_t p = 0; p < P; ++p) total[sites[p]] += energy[p];
      for (size_t i = 0; i < N; ++i) texture.push_back(std::sqrt(total[i] / pixels[i]));
    }
  }
  return texture;
}

// Patches and SLIC sites, the recipe's options and others (one bin, no
// integration blur, blurs wider than the photo), in every order of tasks.
TEST(PipelinePreparation, TextureIsTheStraightforwardTextureBitForBit) {
  TextureOptions narrow;
  narrow.orientationBins = 1;
  narrow.blurSigmas = {0.5};
  narrow.integrationSigma = 0;
  TextureOptions wide;
  wide.orientationBins = 5;
  wide.blurSigmas = {3.0, 1.0, 6.0};
  wide.integrationSigma = 8;
  unsigned seed = 400;
  for (const Size& size :
       {Size{1, 1}, Size{1, 29}, Size{17, 40}, Size{97, 33}, Size{130, 131}}) {
    const std::vector<double> rgb = RandomRgb(size, seed % 2 ? 6 : 0, seed);
    ++seed;
    const std::vector<double> lab = LabOf(Photo{size.height, size.width, 3, rgb.data()});
    const SiteMap slic = SlicSites(lab, size.height, size.width, 6, 10, 3, Serially);
    const SiteMap patches = PatchSites(size.height, size.width, 4);
    for (const SiteMap* sites : {&slic, &patches}) {
      const size_t N = size_t(*std::max_element(sites->begin(), sites->end())) + 1;
      const SiteSums sums(*sites, N);
      for (const TextureOptions* options : {&narrow, &wide}) {
        SCOPED_TRACE(Describe(size) + (sites == &slic ? " slic" : " patches") + " bins " +
                     std::to_string(options->orientationBins));
        const std::vector<uint64_t> expected =
            Bits(ReferenceTexture(lab, size.height, size.width, *sites, N, *options));
        for (const ParallelFor& order : kOrders)
          EXPECT_EQ(Bits(SiteTexture(lab, size.height, size.width, sums, *options, order)
                             .values),
                    expected);
      }
    }
  }
  const TextureOptions recipe;
  const Size size{63, 65};
  const std::vector<double> rgb = RandomRgb(size, 0, seed);
  const std::vector<double> lab = LabOf(Photo{size.height, size.width, 3, rgb.data()});
  const SiteMap sites = SlicSites(lab, size.height, size.width, 12, 10, 10, Serially);
  const size_t N = size_t(*std::max_element(sites.begin(), sites.end())) + 1;
  EXPECT_EQ(Bits(SiteTexture(lab, size.height, size.width, SiteSums(sites, N), recipe,
                             OnThreeThreads)
                     .values),
            Bits(ReferenceTexture(lab, size.height, size.width, sites, N, recipe)));
}

}  // namespace
