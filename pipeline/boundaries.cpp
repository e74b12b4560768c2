/*
 * Turns one chain's samples into a boundary map, an uncertainty map and nested segmentations.
 * Boundaries first builds a PairTable holding, for every pair of touching sites, the fraction of
 * samples in which their topics differ. The boundary map looks its values up there, and the
 * hierarchy takes the same pairs in rising order of that fraction, joining sites in one SiteUnion
 * carried from level to level. The uncertainty map needs only the samples and the site map.
 */
#include "boundaries.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

namespace zel_pipeline {

namespace {

constexpr uint32_t kUnassigned = std::numeric_limits<uint32_t>::max();

uint64_t PairKey(uint32_t x, uint32_t y) {
  // The smaller site goes in the high half, so both orders of a pair give one key: sites 5 and 2
  // give 2 * 2^32 + 5.
  const uint64_t low = std::min(x, y), high = std::max(x, y);
  return low << 32 | high;
}

// Two touching sites and the fraction of samples that put them apart.
struct SitePair {
  uint64_t key;
  uint32_t a, b;
  double apart;
};

class PairTable {
 public:
  PairTable(const SiteMap& sites, size_t H, size_t W,
            const std::vector<uint32_t>& samples, size_t N, size_t S) {
    std::vector<uint64_t> keys;
    ForEachStep(H, W, [&](size_t p, size_t q) {
      if (sites[p] != sites[q]) keys.push_back(PairKey(sites[p], sites[q]));
    });
    // Two sites can touch along many steps. Sorting and dropping repeats leaves each pair once, in
    // the key order that the binary search in Apart relies on.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    pairs_.reserve(keys.size());
    for (uint64_t key : keys) {
      const uint32_t a = uint32_t(key >> 32), b = uint32_t(key & 0xffffffffu);
      size_t apart = 0;
      for (size_t s = 0; s < S; ++s) apart += samples[a + s * N] != samples[b + s * N];
      pairs_.push_back({key, a, b, double(apart) / double(S)});
    }
  }

  // The pixel steps to the lower and to the right-hand neighbour.
  template <typename Visit>
  static void ForEachStep(size_t H, size_t W, Visit visit) {
    for (size_t c = 0; c < W; ++c)
      for (size_t r = 0; r < H; ++r) {
        const size_t p = r + c * H;
        if (r + 1 < H) visit(p, p + 1);
        if (c + 1 < W) visit(p, p + H);
      }
  }

  // x and y must differ and touch somewhere in the map, since the search result is read without a
  // test for the end. BoundaryMap asks only about steps the constructor walked too.
  double Apart(uint32_t x, uint32_t y) const {
    const uint64_t key = PairKey(x, y);
    const auto found = std::lower_bound(
        pairs_.begin(), pairs_.end(), key,
        [](const SitePair& pair, uint64_t wanted) { return pair.key < wanted; });
    return found->apart;
  }

  const std::vector<SitePair>& pairs() const { return pairs_; }

 private:
  std::vector<SitePair> pairs_;  // in the order of their keys
};

std::vector<double> BoundaryMap(const SiteMap& sites, size_t H, size_t W,
                                const PairTable& table) {
  std::vector<double> boundary(H * W, 0.0);
  PairTable::ForEachStep(H, W, [&](size_t p, size_t q) {
    // Only p, the upper or left pixel of the step, takes the value, so a step marks one side of
    // the boundary.
    if (sites[p] != sites[q])
      boundary[p] = std::max(boundary[p], table.Apart(sites[p], sites[q]));
  });
  return boundary;
}

std::vector<double> UncertaintyMap(const SiteMap& sites,
                                   const std::vector<uint32_t>& samples, size_t N,
                                   size_t S, uint32_t K) {
  std::vector<double> siteUncertainty(N);
  std::vector<size_t> counts(K);
  for (size_t n = 0; n < N; ++n) {
    std::fill(counts.begin(), counts.end(), 0);
    for (size_t s = 0; s < S; ++s) ++counts[samples[n + s * N]];
    const size_t most = *std::max_element(counts.begin(), counts.end());
    // Topic counts of 3 and 1 over 4 samples give 1 - 3/4 = 0.25.
    siteUncertainty[n] = 1.0 - double(most) / double(S);
  }
  std::vector<double> uncertainty(sites.size());
  for (size_t p = 0; p < sites.size(); ++p) uncertainty[p] = siteUncertainty[sites[p]];
  return uncertainty;
}

class SiteUnion {
 public:
  explicit SiteUnion(size_t N) : parent_(N) {
    std::iota(parent_.begin(), parent_.end(), uint32_t(0));
  }
  // Finds the root, then points every site on the way straight at it, which shortens later walks.
  uint32_t Root(uint32_t site) {
    uint32_t root = site;
    while (parent_[root] != root) root = parent_[root];
    while (parent_[site] != root) site = std::exchange(parent_[site], root);
    return root;
  }
  void Join(uint32_t x, uint32_t y) {
    x = Root(x);
    y = Root(y);
    // The smaller root wins, so a group's root is its lowest site.
    if (x != y) parent_[std::max(x, y)] = std::min(x, y);
  }

 private:
  std::vector<uint32_t> parent_;
};

// The joined groups of sites as a region map numbered by first pixels, the
// rule of SegmentRegions.
std::vector<uint32_t> NumberedGroups(const SiteMap& sites, SiteUnion& groups, size_t N) {
  std::vector<uint32_t> number(N, kUnassigned);
  std::vector<uint32_t> map(sites.size());
  uint32_t next = 0;
  for (size_t p = 0; p < sites.size(); ++p) {
    // A reference into number: the group's first pixel sets the value that its later pixels read.
    uint32_t& region = number[groups.Root(sites[p])];
    if (region == kUnassigned) region = next++;
    map[p] = region;
  }
  return map;
}

}  // namespace

SampleBoundaries Boundaries(const SiteMap& sites, size_t H, size_t W,
                            const std::vector<uint32_t>& samples, size_t N, size_t S,
                            uint32_t K, const std::vector<double>& levels) {
  const PairTable table(sites, H, W, samples, N, S);
  SampleBoundaries result;
  result.boundary = BoundaryMap(sites, H, W, table);
  result.uncertainty = UncertaintyMap(sites, samples, N, S, K);
  // Each level only adds joins to the level before, so one union of sites
  // serves the whole hierarchy.
  std::vector<SitePair> byApart = table.pairs();
  std::stable_sort(
      byApart.begin(), byApart.end(),
      [](const SitePair& x, const SitePair& y) { return x.apart < y.apart; });
  SiteUnion groups(N);
  size_t joined = 0;
  // joined is not reset between levels. With fractions 0, 0.25, 0.5 and levels 0.25, 0.5, the
  // first level takes two pairs and the second adds one.
  for (double level : levels) {
    for (; joined < byApart.size() && byApart[joined].apart <= level; ++joined)
      groups.Join(byApart[joined].a, byApart[joined].b);
    result.hierarchy.push_back(NumberedGroups(sites, groups, N));
  }
  return result;
}

}  // namespace zel_pipeline
