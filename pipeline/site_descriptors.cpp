#include "site_descriptors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>

namespace zel_pipeline {

namespace {

constexpr double kPi = 3.14159265358979323846;

double Mean(const double* values, size_t n) {
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) sum += values[i];
  return sum / double(n);
}

// The taps of a Gaussian of the given sigma over a radius of ceil(3 sigma),
// summing to 1.
std::vector<double> GaussianTaps(double sigma) {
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

// Outputs blurred side by side: each still adds its own taps in order from
// 0.0, so the loop across them vectorises without changing a rounding.
constexpr size_t kBlock = 32;

// kBlock outputs, output b the sum over the taps t, from the first, of
// taps[t] * in[t * step + b].
void BlurBlock(const double* in, size_t step, const std::vector<double>& taps,
               double* out) {
  double sums[kBlock] = {};
  for (size_t t = 0; t < taps.size(); ++t) {
    const double tap = taps[t];
    const double* values = in + t * step;
    for (size_t b = 0; b < kBlock; ++b) sums[b] += tap * values[b];
  }
  std::copy(sums, sums + kBlock, out);
}

size_t Clamped(long i, size_t length) {
  return size_t(std::min(std::max(i, 0L), long(length) - 1));
}

// One column of H values in place, through a copy with the end values
// repeated beyond the ends, so that no tap needs a bounds check; the copy
// is rounded up to whole blocks.
void BlurColumn(double* column, size_t H, const std::vector<double>& taps,
                std::vector<double>& line) {
  const size_t reach = taps.size() - 1;
  const long radius = long(reach / 2);
  const size_t blocks = (H + kBlock - 1) / kBlock;
  line.assign(blocks * kBlock + reach, 0.0);
  for (size_t j = 0; j < H + reach; ++j) line[j] = column[Clamped(long(j) - radius, H)];
  double out[kBlock];
  for (size_t block = 0; block < blocks; ++block) {
    const size_t first = block * kBlock;
    BlurBlock(line.data() + first, 1, taps, out);
    std::copy(out, out + std::min(kBlock, H - first), column + first);
  }
}

// The kBlock rows from `first` of an H-by-W image in place (those of them
// inside the image). A copy holds them side by side, kBlock values of a
// column after the other, the end columns repeated beyond the ends, so
// that every tap reads contiguous memory; rows past the image's last are
// blurred as zeros and dropped.
void BlurRows(double* image, size_t H, size_t W, size_t first,
              const std::vector<double>& taps, std::vector<double>& tile) {
  const size_t reach = taps.size() - 1;
  const long radius = long(reach / 2);
  const size_t rows = std::min(kBlock, H - first);
  tile.assign((W + reach) * kBlock, 0.0);
  for (size_t j = 0; j < W + reach; ++j) {
    const double* from = image + first + Clamped(long(j) - radius, W) * H;
    std::copy(from, from + rows, tile.data() + j * kBlock);
  }
  double out[kBlock];
  for (size_t c = 0; c < W; ++c) {
    BlurBlock(tile.data() + c * kBlock, kBlock, taps, out);
    std::copy(out, out + rows, image + first + c * H);
  }
}

// Lines of an image handed out at a time, whole blocks of rows.
constexpr size_t kLinesPerTask = 64;
static_assert(kLinesPerTask % kBlock == 0, "a task's rows are whole blocks");

}  // namespace

// In place, the columns first: a photo of millions of pixels needs no
// second image, only copies of the lines at hand.
void Blur(std::vector<double>& image, size_t H, size_t W, double sigma,
          const ParallelFor& parallel) {
  const std::vector<double> taps = GaussianTaps(sigma);
  parallel((W + kLinesPerTask - 1) / kLinesPerTask, [&](size_t task) {
    std::vector<double> line;
    for (size_t c = task * kLinesPerTask; c < std::min(W, (task + 1) * kLinesPerTask);
         ++c)
      BlurColumn(image.data() + c * H, H, taps, line);
  });
  parallel((H + kLinesPerTask - 1) / kLinesPerTask, [&](size_t task) {
    std::vector<double> tile;
    for (size_t r = task * kLinesPerTask; r < std::min(H, (task + 1) * kLinesPerTask);
         r += kBlock)
      BlurRows(image.data(), H, W, r, taps, tile);
  });
}

namespace {

// (next - previous) / 2, the end values repeated.
double CentralDifference(const double* line, size_t i, size_t length, size_t stride) {
  const size_t ahead = std::min(i + 1, length - 1);
  const size_t behind = i > 0 ? i - 1 : 0;
  return (line[ahead * stride] - line[behind * stride]) / 2.0;
}

// The gradient magnitude and orientation bin of every pixel of the columns
// first .. last - 1.
void GradientColumns(const double* smooth, size_t H, size_t W, unsigned bins,
                     size_t first, size_t last, double* magnitude, uint32_t* bin) {
  for (size_t c = first; c < last; ++c) {
    for (size_t r = 0; r < H; ++r) {
      const size_t p = r + c * H;
      const double gx = CentralDifference(smooth + r, c, W, H);
      const double gy = CentralDifference(smooth + c * H, r, H, 1);
      magnitude[p] = std::sqrt(gx * gx + gy * gy);
      double orientation = std::fmod(std::atan2(gy, gx), kPi);
      if (orientation < 0.0) orientation += kPi;
      const double b = std::floor(orientation / kPi * bins);
      bin[p] = static_cast<uint32_t>(std::min(b, double(bins - 1)));
    }
  }
}

// Every pixel's gradient magnitude and orientation bin, of one blur; each
// pixel's depend on its own neighbours only, so the columns share the
// threads.
void Gradients(const std::vector<double>& smooth, size_t H, size_t W, unsigned bins,
               std::vector<double>& magnitude, std::vector<uint32_t>& bin,
               const ParallelFor& parallel) {
  parallel((W + kLinesPerTask - 1) / kLinesPerTask, [&](size_t task) {
    GradientColumns(smooth.data(), H, W, bins, task * kLinesPerTask,
                    std::min(W, (task + 1) * kLinesPerTask), magnitude.data(),
                    bin.data());
  });
}

// Images of one size lent to the tasks running at a time, each kept for
// the next task once returned: a task's image holds nothing of the task
// before once it is filled, and fresh pages for every task would cost
// more than the work on them.
class ScratchImages {
 public:
  explicit ScratchImages(size_t pixels) : pixels_(pixels) {}

  std::unique_ptr<std::vector<double>> Borrow() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        std::unique_ptr<std::vector<double>> image = std::move(free_.back());
        free_.pop_back();
        return image;
      }
    }
    return std::make_unique<std::vector<double>>(pixels_);
  }

  void Return(std::unique_ptr<std::vector<double>> image) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(image));
  }

 private:
  const size_t pixels_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<std::vector<double>>> free_;
};

// One orientation bin's column of the texture: the bin's energy map,
// blurred, averaged over each site and square-rooted.
void BinTexture(const std::vector<double>& magnitude, const std::vector<uint32_t>& bin,
                unsigned b, size_t H, size_t W, double integrationSigma,
                const SiteSums& sums, std::vector<double>& energy, double* out) {
  const size_t P = energy.size();
  const double* magnitudes = magnitude.data();
  const uint32_t* bins = bin.data();
  double* energies = energy.data();
  for (size_t p = 0; p < P; ++p) energies[p] = bins[p] == b ? magnitudes[p] : 0.0;
  if (integrationSigma > 0) Blur(energy, H, W, integrationSigma, Serially);
  const std::vector<double> total = sums.Sum(energy.data());
  for (size_t i = 0; i < total.size(); ++i)
    out[i] = std::sqrt(total[i] / sums.pixels()[i]);
}

}  // namespace

std::vector<double> RowMajor(const Matrix& m) {
  std::vector<double> values(m.rows * m.columns);
  for (size_t d = 0; d < m.columns; ++d)
    for (size_t i = 0; i < m.rows; ++i)
      values[i * m.columns + d] = m.values[d * m.rows + i];
  return values;
}

double SquaredDistance(const double* a, const double* b, size_t D) {
  double sum = 0.0;
  for (size_t d = 0; d < D; ++d) {
    const double difference = a[d] - b[d];
    sum += difference * difference;
  }
  return sum;
}

double SampleSpread(const double* values, size_t n) {
  if (n < 2) return 0.0;
  const double mean = Mean(values, n);
  double squares = 0.0;
  for (size_t i = 0; i < n; ++i) squares += (values[i] - mean) * (values[i] - mean);
  return std::sqrt(squares / double(n - 1));
}

Observations SiteObservations(const std::vector<double>& lab, size_t H, size_t W,
                              const SiteSums& sums, const ObservationOptions& options) {
  const size_t P = H * W;
  const size_t N = sums.count();
  std::vector<std::vector<double>> all;
  for (size_t channel = 0; channel < 3; ++channel) {
    all.push_back(sums.Mean(lab.data() + channel * P));
    for (double& value : all.back()) value /= options.colourScale;
  }
  // Each site's mean row and column (counted from 1), added in pixel order
  // as the other sums are.
  std::vector<double> rowSums(N, 0.0), columnSums(N, 0.0);
  const SiteMap& sites = sums.sites();
  for (size_t c = 0; c < W; ++c)
    for (size_t r = 0; r < H; ++r) {
      rowSums[sites[r + c * H]] += double(r + 1);
      columnSums[sites[r + c * H]] += double(c + 1);
    }
  const double positionFactor = options.positionScale / double(std::max(H, W));
  for (std::vector<double>* coordinate : {&rowSums, &columnSums}) {
    for (size_t i = 0; i < N; ++i)
      (*coordinate)[i] = (*coordinate)[i] / sums.pixels()[i] * positionFactor;
    all.push_back(*coordinate);
  }
  Observations result;
  size_t keptCount = 0;
  for (size_t j = 0; j < 5; ++j) {
    result.kept[j] = SampleSpread(all[j].data(), N) >= options.constantSpread;
    keptCount += result.kept[j];
  }
  result.X = Matrix(N, keptCount);
  size_t column = 0;
  for (size_t j = 0; j < 5; ++j)
    if (result.kept[j])
      std::copy(all[j].begin(), all[j].end(), result.X.column(column++));
  return result;
}

Matrix SiteTexture(const std::vector<double>& lab, size_t H, size_t W,
                   const SiteSums& sums, const TextureOptions& options,
                   const ParallelFor& parallel) {
  const size_t P = H * W;
  const unsigned bins = options.orientationBins;
  std::vector<double> lightness(lab.begin(), lab.begin() + P);
  for (double& value : lightness) value /= 100.0;
  Matrix texture(sums.count(), options.length());
  std::vector<double> magnitude(P);
  std::vector<uint32_t> bin(P);
  ScratchImages energies(P);
  for (size_t s = 0; s < options.blurSigmas.size(); ++s) {
    std::vector<double> smooth = lightness;
    Blur(smooth, H, W, options.blurSigmas[s], parallel);
    Gradients(smooth, H, W, bins, magnitude, bin, parallel);
    // The bins share the threads, each blurring its own energy map: the
    // lines of one map are too few to keep many threads busy, and a
    // bin's filling and summing would run alone.
    parallel(bins, [&](size_t b) {
      std::unique_ptr<std::vector<double>> energy = energies.Borrow();
      BinTexture(magnitude, bin, static_cast<unsigned>(b), H, W, options.integrationSigma,
                 sums, *energy, texture.column(s * bins + b));
      energies.Return(std::move(energy));
    });
  }
  return texture;
}

Matrix WordDescriptors(const std::vector<double>& lab, size_t H, size_t W,
                       const SiteSums& sums, const TextureOptions& options,
                       double chromaWeight, const ParallelFor& parallel) {
  return WordDescriptorsOf(SiteTexture(lab, H, W, sums, options, parallel), lab, H * W,
                           sums, chromaWeight);
}

Matrix WordDescriptorsOf(const Matrix& texture, const std::vector<double>& lab, size_t P,
                         const SiteSums& sums, double chromaWeight) {
  Matrix descriptors(texture.rows, texture.columns + 2);
  std::copy(texture.values.begin(), texture.values.end(), descriptors.values.begin());
  for (size_t channel = 1; channel < 3; ++channel) {
    const std::vector<double> chroma = sums.Mean(lab.data() + channel * P);
    double* out = descriptors.column(texture.columns + channel - 1);
    for (size_t i = 0; i < chroma.size(); ++i) out[i] = chromaWeight * chroma[i] / 100.0;
  }
  return descriptors;
}

Matrix Standardised(const Matrix& values) {
  Matrix result = values;
  for (size_t j = 0; j < values.columns; ++j) {
    const double* in = values.column(j);
    double* out = result.column(j);
    const double mean = Mean(in, values.rows);
    for (size_t i = 0; i < values.rows; ++i) out[i] = in[i] - mean;
    if (values.rows < 2) continue;
    double spread = SampleSpread(in, values.rows);
    if (spread == 0.0) spread = 1.0;
    for (size_t i = 0; i < values.rows; ++i) out[i] /= spread;
  }
  return result;
}

}  // namespace zel_pipeline
