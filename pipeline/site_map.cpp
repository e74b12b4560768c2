#include "site_map.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel_pipeline {

namespace {

// Halves away from zero, as the toolbox has always rounded grid sizes.
double RoundHalfUp(double value) { return std::floor(value + 0.5); }

size_t GridCells(size_t length, double step) {
  return static_cast<size_t>(std::max(1.0, RoundHalfUp(length / step)));
}

struct Centres {
  std::vector<double> colour[3];
  std::vector<double> row, column;  // 1-based pixel coordinates
};

// The centres in the middle of the grid's cells, each with the colour of
// the pixel nearest to it.
Centres GridCentres(const std::vector<double>& lab, size_t H, size_t W, size_t ny,
                    size_t nx) {
  const size_t P = H * W;
  Centres centres;
  for (size_t c = 0; c < 3; ++c) centres.colour[c].resize(ny * nx);
  centres.row.resize(ny * nx);
  centres.column.resize(ny * nx);
  for (size_t gx = 0; gx < nx; ++gx) {
    for (size_t gy = 0; gy < ny; ++gy) {
      const size_t k = gy + gx * ny;
      centres.row[k] = (gy + 0.5) * H / ny + 0.5;
      centres.column[k] = (gx + 0.5) * W / nx + 0.5;
      const size_t r =
          static_cast<size_t>(std::min(RoundHalfUp(centres.row[k]), double(H)));
      const size_t c =
          static_cast<size_t>(std::min(RoundHalfUp(centres.column[k]), double(W)));
      const size_t pixel = (r - 1) + (c - 1) * H;
      for (size_t channel = 0; channel < 3; ++channel)
        centres.colour[channel][k] = lab[channel * P + pixel];
    }
  }
  return centres;
}

// Moves every centre that holds pixels to their mean colour and position,
// the pixels added in column-major order.
void MoveCentres(const std::vector<double>& lab, size_t H, size_t W,
                 const std::vector<uint32_t>& label, Centres& centres) {
  const size_t P = H * W;
  const size_t K = centres.row.size();
  std::vector<double> count(K, 0.0), sums[5];
  for (auto& sum : sums) sum.assign(K, 0.0);
  for (size_t c = 0; c < W; ++c) {
    for (size_t r = 0; r < H; ++r) {
      const size_t p = r + c * H;
      const uint32_t k = label[p];
      count[k] += 1.0;
      for (size_t channel = 0; channel < 3; ++channel)
        sums[channel][k] += lab[channel * P + p];
      sums[3][k] += double(r + 1);
      sums[4][k] += double(c + 1);
    }
  }
  for (size_t k = 0; k < K; ++k) {
    if (count[k] == 0.0) continue;
    for (size_t channel = 0; channel < 3; ++channel)
      centres.colour[channel][k] = sums[channel][k] / count[k];
    centres.row[k] = sums[3][k] / count[k];
    centres.column[k] = sums[4][k] / count[k];
  }
}

// A centre that the pixels of one grid cell's rows in one column may join,
// with what their distances to it need.
struct Candidate {
  double colour[3];
  double row;
  double columnTerm;  // the squared column distance, the same all down the column
  uint32_t k;
};

// The centres of the grid cells around cell (gy, gx), in the order whose
// first wins a tie, as seen from pixel column pc.
size_t GatherCandidates(const Centres& centres, size_t ny, size_t nx, size_t gy,
                        size_t gx, double pc, Candidate* candidates) {
  size_t n = 0;
  for (int dr = -1; dr <= 1; ++dr) {
    const long y = long(gy) + dr;
    if (y < 0 || y >= long(ny)) continue;
    for (int dc = -1; dc <= 1; ++dc) {
      const long x = long(gx) + dc;
      if (x < 0 || x >= long(nx)) continue;
      const size_t k = size_t(y) + size_t(x) * ny;
      Candidate& candidate = candidates[n++];
      for (size_t channel = 0; channel < 3; ++channel)
        candidate.colour[channel] = centres.colour[channel][k];
      candidate.row = centres.row[k];
      const double dcol = pc - centres.column[k];
      candidate.columnTerm = dcol * dcol;
      candidate.k = static_cast<uint32_t>(k);
    }
  }
  return n;
}

// Rows compared side by side, one to a lane of the vector loop: a little
// more than a grid cell's usual height where the vectors are wide, fewer
// where SSE2's registers could not hold so many lanes' values.
#ifdef __AVX__
constexpr size_t kLanes = 16;
#else
constexpr size_t kLanes = 4;
#endif

// Rows first .. first + count - 1 (count at most kLanes) of column c join
// their nearest candidate, each comparing the candidates in order; a row
// nearer to none than infinity keeps its label. The lanes past `count`
// compute on zeros and are dropped, and the labels are kept as doubles
// (exactly), so that the loop across the lanes has no tail and one type.
void AssignRows(const std::vector<double>& lab, size_t H, size_t P, size_t c,
                size_t first, size_t count, const Candidate* candidates, size_t n,
                double weight, std::vector<uint32_t>& label) {
  const size_t p = first + c * H;
  double l[kLanes] = {}, a[kLanes] = {}, b[kLanes] = {}, row[kLanes];
  std::copy(lab.data() + p, lab.data() + p + count, l);
  std::copy(lab.data() + P + p, lab.data() + P + p + count, a);
  std::copy(lab.data() + 2 * P + p, lab.data() + 2 * P + p + count, b);
  double best[kLanes], nearest[kLanes] = {};
  for (size_t i = 0; i < kLanes; ++i) {
    row[i] = double(first + i + 1);
    best[i] = std::numeric_limits<double>::infinity();
  }
  for (size_t j = 0; j < n; ++j) {
    const Candidate& candidate = candidates[j];
    const double cl = candidate.colour[0], ca = candidate.colour[1],
                 cb = candidate.colour[2], centreRow = candidate.row,
                 columnTerm = candidate.columnTerm, k = double(candidate.k);
    for (size_t i = 0; i < kLanes; ++i) {
      const double dl = l[i] - cl;
      const double da = a[i] - ca;
      const double db = b[i] - cb;
      const double drow = row[i] - centreRow;
      const double d =
          (dl * dl + da * da + db * db) + weight * (drow * drow + columnTerm);
      const bool nearer = d < best[i];
      best[i] = nearer ? d : best[i];
      nearest[i] = nearer ? k : nearest[i];
    }
  }
  for (size_t i = 0; i < count; ++i)
    if (best[i] < std::numeric_limits<double>::infinity())
      label[p + i] = static_cast<uint32_t>(nearest[i]);
}

}  // namespace

SiteMap SlicSites(const std::vector<double>& lab, size_t H, size_t W, double step,
                  double compactness, unsigned rounds, const ParallelFor& parallel) {
  const size_t P = H * W;
  const size_t ny = GridCells(H, step);
  const size_t nx = GridCells(W, step);
  std::vector<size_t> cellRow(H), cellColumn(W);
  for (size_t r = 0; r < H; ++r)
    cellRow[r] = std::min(static_cast<size_t>(std::floor(double(r) * ny / H)), ny - 1);
  for (size_t c = 0; c < W; ++c)
    cellColumn[c] = std::min(static_cast<size_t>(std::floor(double(c) * nx / W)), nx - 1);
  Centres centres = GridCentres(lab, H, W, ny, nx);
  const double scale = compactness / step;
  const double weight = scale * scale;
  std::vector<uint32_t> label(P, 0);
  for (unsigned round = 0; round < rounds; ++round) {
    // Each column of pixels is assigned on its own: the result is the same
    // however the columns are shared out. The rows of a column in one grid
    // cell (cellRow rises down the column) share their candidates.
    parallel(W, [&](size_t c) {
      Candidate candidates[9];
      for (size_t first = 0; first < H;) {
        size_t end = first + 1;
        while (end < H && cellRow[end] == cellRow[first]) ++end;
        const size_t n = GatherCandidates(centres, ny, nx, cellRow[first], cellColumn[c],
                                          double(c + 1), candidates);
        for (size_t r = first; r < end; r += kLanes)
          AssignRows(lab, H, P, c, r, std::min(kLanes, end - r), candidates, n, weight,
                     label);
        first = end;
      }
    });
    MoveCentres(lab, H, W, label, centres);
  }
  // The centres that kept pixels, numbered in centre order.
  std::vector<uint32_t> number(ny * nx, 0);
  for (uint32_t k : label) number[k] = 1;
  uint32_t next = 0;
  for (uint32_t& n : number) n = n ? next++ : 0;
  for (uint32_t& k : label) k = number[k];
  return label;
}

SiteMap PatchSites(size_t H, size_t W, size_t size) {
  const size_t patchRows = (H - 1) / size + 1;
  SiteMap sites(H * W);
  for (size_t c = 0; c < W; ++c)
    for (size_t r = 0; r < H; ++r)
      sites[r + c * H] = static_cast<uint32_t>(r / size + (c / size) * patchRows);
  return sites;
}

SiteSums::SiteSums(const SiteMap& sites, size_t count)
    : sites_(sites), pixels_(count, 0.0) {
  for (uint32_t s : sites_) pixels_[s] += 1.0;
}

std::vector<double> SiteSums::Sum(const double* values) const {
  std::vector<double> sums(pixels_.size(), 0.0);
  for (size_t p = 0; p < sites_.size(); ++p) sums[sites_[p]] += values[p];
  return sums;
}

std::vector<double> SiteSums::Mean(const double* values) const {
  std::vector<double> means = Sum(values);
  for (size_t s = 0; s < means.size(); ++s) means[s] /= pixels_[s];
  return means;
}

}  // namespace zel_pipeline
