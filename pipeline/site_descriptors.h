// What describes a site: its observation row (mean colour and position),
// its texture (oriented gradient energy) and its mean chroma. Every matrix
// is column-major, one row per site.
#ifndef ZEL_PIPELINE_SITE_DESCRIPTORS_H
#define ZEL_PIPELINE_SITE_DESCRIPTORS_H

#include <cstddef>
#include <vector>

#include "parallel.h"
#include "recipe.h"
#include "site_map.h"

namespace zel_pipeline {

struct Matrix {
  size_t rows = 0;
  size_t columns = 0;
  std::vector<double> values;  // column-major

  Matrix() = default;
  Matrix(size_t m, size_t n) : rows(m), columns(n), values(m * n, 0.0) {}
  double* column(size_t j) { return values.data() + j * rows; }
  const double* column(size_t j) const { return values.data() + j * rows; }
};

// The rows of a matrix one after the other, so that one site's (or
// point's) values lie together for distance computations.
std::vector<double> RowMajor(const Matrix& m);

// The squared Euclidean distance of two rows of D values, added in column
// order.
double SquaredDistance(const double* a, const double* b, size_t D);

// By default the recipe's, as segment's observations take them.
struct ObservationOptions {
  double colourScale = recipe::kColourScale;
  double positionScale = recipe::kPositionScale;
  double constantSpread = recipe::kConstantSpread;
};

// Each site's mean Lab colour divided by colourScale, then its centroid
// (row, column; pixels counted from 1) divided by the photo's longest side
// and multiplied by positionScale. Columns whose standard deviation over
// the sites is below constantSpread are dropped; `kept` says which of the
// five remain.
struct Observations {
  Matrix X;
  bool kept[5] = {false, false, false, false, false};
};
Observations SiteObservations(const std::vector<double>& lab, size_t height, size_t width,
                              const SiteSums& sums, const ObservationOptions& options);

// By default the recipe's: the affinity graph of segment takes its texture
// from these, so a change of the recipe reaches the graph as well as the
// words.
struct TextureOptions {
  unsigned orientationBins = static_cast<unsigned>(recipe::kOrientationBins);
  std::vector<double> blurSigmas{std::begin(recipe::kBlurSigmas),
                                 std::end(recipe::kBlurSigmas)};
  double integrationSigma = recipe::kIntegrationSigma;

  size_t length() const { return orientationBins * blurSigmas.size(); }
};

// For each blur of the lightness (Lab L / 100), every pixel's gradient
// magnitude (central differences) goes to the unsigned orientation bin its
// gradient falls in; each bin's energy map is blurred by the integration
// sigma (0: not at all), averaged over the site's pixels and
// square-rooted. The bins of the first blur come first.
Matrix SiteTexture(const std::vector<double>& lab, size_t height, size_t width,
                   const SiteSums& sums, const TextureOptions& options,
                   const ParallelFor& parallel);

// The texture's Gaussian blur of an H-by-W column-major image, in place:
// taps over a radius of ceil(3 sigma), summing to 1, down the columns and
// then along the rows, the end values repeated beyond the ends; each value
// adds its taps from the first. The lines of each pass share the threads.
void Blur(std::vector<double>& image, size_t height, size_t width, double sigma,
          const ParallelFor& parallel);

// A site's word descriptor: its texture, then its mean Lab a and b times
// chromaWeight / 100.
Matrix WordDescriptors(const std::vector<double>& lab, size_t height, size_t width,
                       const SiteSums& sums, const TextureOptions& options,
                       double chromaWeight, const ParallelFor& parallel);
// The same from a texture already computed with the dictionary's options.
Matrix WordDescriptorsOf(const Matrix& texture, const std::vector<double>& lab,
                         size_t pixels, const SiteSums& sums, double chromaWeight);

// Each column less its mean, divided by its standard deviation (normalised
// by N - 1); a constant column, or a single row, is only centred.
Matrix Standardised(const Matrix& values);

// The sample standard deviation of n values (0 for fewer than two).
double SampleSpread(const double* values, size_t n);

}  // namespace zel_pipeline

#endif
