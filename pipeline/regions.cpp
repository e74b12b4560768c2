#include "regions.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <tuple>
#include <utility>

namespace zel_pipeline {

namespace {

constexpr uint32_t kUnassigned = std::numeric_limits<uint32_t>::max();

// The pixels 4-connected to p whose label is p's.
template <typename Visit>
void SameLabelNeighbours(const std::vector<uint32_t>& labels, size_t H, size_t W,
                         size_t p, Visit visit) {
  const size_t r = p % H, c = p / H;
  const uint32_t label = labels[p];
  if (r > 0 && labels[p - 1] == label) visit(p - 1);
  if (r + 1 < H && labels[p + 1] == label) visit(p + 1);
  if (c > 0 && labels[p - H] == label) visit(p - H);
  if (c + 1 < W && labels[p + H] == label) visit(p + H);
}

// One boundary between two pieces: its length in pixel edges.
struct Border {
  uint32_t a, b;  // a < b
  size_t length;
};

// Every pair of touching pieces, found from the pixel edges below and to
// the right of each pixel, in the order of (a, b).
std::vector<Border> Borders(const std::vector<uint32_t>& pieces, size_t H, size_t W) {
  std::vector<uint64_t> edges;
  auto add = [&](uint32_t x, uint32_t y) {
    if (x == y) return;
    const uint64_t low = std::min(x, y), high = std::max(x, y);
    edges.push_back(low << 32 | high);
  };
  for (size_t c = 0; c < W; ++c)
    for (size_t r = 0; r < H; ++r) {
      const size_t p = r + c * H;
      if (r + 1 < H) add(pieces[p], pieces[p + 1]);
      if (c + 1 < W) add(pieces[p], pieces[p + H]);
    }
  std::sort(edges.begin(), edges.end());
  std::vector<Border> borders;
  for (size_t i = 0; i < edges.size();) {
    size_t j = i;
    while (j < edges.size() && edges[j] == edges[i]) ++j;
    borders.push_back(
        {uint32_t(edges[i] >> 32), uint32_t(edges[i] & 0xffffffffu), j - i});
    i = j;
  }
  return borders;
}

// A region while the small ones merge. It lives in the slot of one of its
// pieces; `first`, its lowest piece, is what orders and numbers it, since
// pieces are numbered by their first pixels.
struct Region {
  size_t area = 0;
  uint32_t topic = 0;
  uint32_t first = 0;
  bool alive = true;
  unsigned joins = 0;                  // how often it grew: dates its colour
  double colour[3] = {0, 0, 0};        // sums of the Lab planes over its pixels
  std::map<uint32_t, size_t> borders;  // neighbouring slot -> boundary length
};

class Merger {
 public:
  Merger(const std::vector<uint32_t>& labels, const std::vector<uint32_t>& pieces,
         size_t count, size_t H, size_t W, const std::vector<double>* lab)
      : regions_(count), owner_(count), alive_(count) {
    for (uint32_t s = 0; s < count; ++s) {
      regions_[s].first = s;
      owner_[s] = s;
    }
    const size_t P = pieces.size();
    for (size_t p = 0; p < P; ++p) {
      Region& region = regions_[pieces[p]];
      ++region.area;
      region.topic = labels[p];
      if (lab)
        for (size_t c = 0; c < 3; ++c) region.colour[c] += (*lab)[c * P + p];
    }
    for (const Border& border : Borders(pieces, H, W)) {
      regions_[border.a].borders[border.b] = border.length;
      regions_[border.b].borders[border.a] = border.length;
    }
  }

  // Small regions go smallest first, so that specks join what surrounds
  // them before the pieces they sit in are judged.
  void MergeSmall(size_t minimum) {
    using Entry = std::tuple<size_t, uint32_t, uint32_t>;  // area, first, slot
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> small;
    for (uint32_t s = 0; s < regions_.size(); ++s)
      if (regions_[s].area < minimum) small.emplace(regions_[s].area, s, s);
    while (!small.empty() && alive_ > 1) {
      const auto [area, first, slot] = small.top();
      small.pop();
      const Region& region = regions_[slot];
      if (!region.alive || region.area != area || region.first != first) continue;
      const uint32_t merged = Relabel(slot, regions_[LongestBorder(slot)].topic);
      if (regions_[merged].area < minimum)
        small.emplace(regions_[merged].area, regions_[merged].first, merged);
    }
  }

  // Then touching regions whose mean colours lie within `within` of each
  // other join, the closest pair first: a topic split across one
  // surface (a shaded wall, a sky's gradient) comes back together, where
  // the sampler's topics alone would keep the pieces apart. The smaller of
  // the two (the later on a tie) takes the other's topic, as a small
  // region does, so the regions stay the connected pieces of one topic.
  void MergeAlike(double within) {
    std::priority_queue<Pair, std::vector<Pair>, std::greater<Pair>> pairs;
    for (uint32_t s = 0; s < regions_.size(); ++s)
      if (regions_[s].alive) OfferPairs(s, pairs);
    while (!pairs.empty() && alive_ > 1) {
      const Pair pair = pairs.top();
      pairs.pop();
      if (!Current(pair)) continue;
      if (!(pair.distance <= within)) break;
      const Region& x = regions_[pair.x];
      const Region& y = regions_[pair.y];
      const bool xSmaller = x.area < y.area || (x.area == y.area && x.first > y.first);
      const uint32_t merged =
          xSmaller ? Relabel(pair.x, y.topic) : Relabel(pair.y, x.topic);
      OfferPairs(merged, pairs);
    }
  }

  // The regions numbered 0..R-1 by their first pixels.
  Regions Numbered(const std::vector<uint32_t>& pieces) {
    std::vector<uint32_t> order;
    for (uint32_t s = 0; s < regions_.size(); ++s)
      if (regions_[s].alive) order.push_back(s);
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
      return regions_[x].first < regions_[y].first;
    });
    Regions result;
    std::vector<uint32_t> number(regions_.size(), kUnassigned);
    for (uint32_t n = 0; n < order.size(); ++n) {
      number[order[n]] = n;
      result.topics.push_back(regions_[order[n]].topic);
    }
    result.map.resize(pieces.size());
    for (size_t p = 0; p < pieces.size(); ++p) result.map[p] = number[Owner(pieces[p])];
    return result;
  }

 private:
  // Two touching regions and the distance of their mean colours, as it was
  // when both had grown `xJoins` and `yJoins` times; ordered by distance,
  // then by the regions' first pieces.
  struct Pair {
    double distance;
    uint32_t xFirst, yFirst;
    uint32_t x, y;
    unsigned xJoins, yJoins;
    bool operator>(const Pair& other) const {
      return std::tie(distance, xFirst, yFirst) >
             std::tie(other.distance, other.xFirst, other.yFirst);
    }
  };

  double ColourDistance(const Region& x, const Region& y) const {
    double sum = 0;
    for (size_t c = 0; c < 3; ++c) {
      const double d = x.colour[c] / double(x.area) - y.colour[c] / double(y.area);
      sum += d * d;
    }
    return std::sqrt(sum);
  }

  // Every pair of the region and a neighbour, the lower first piece first.
  template <typename Queue>
  void OfferPairs(uint32_t slot, Queue& pairs) const {
    const Region& region = regions_[slot];
    for (const auto& entry : region.borders) {
      const Region& other = regions_[entry.first];
      const bool first = region.first < other.first;
      const uint32_t x = first ? slot : entry.first, y = first ? entry.first : slot;
      pairs.push({ColourDistance(region, other), regions_[x].first, regions_[y].first, x,
                  y, regions_[x].joins, regions_[y].joins});
    }
  }

  // A pair whose regions have not changed since it was offered.
  bool Current(const Pair& pair) const {
    const Region& x = regions_[pair.x];
    const Region& y = regions_[pair.y];
    return x.alive && y.alive && x.joins == pair.xJoins && y.joins == pair.yJoins;
  }

  // The neighbour of the longest shared boundary, the lower on a tie.
  uint32_t LongestBorder(uint32_t slot) const {
    uint32_t best = kUnassigned;
    size_t bestLength = 0;
    for (const auto& [neighbour, length] : regions_[slot].borders)
      if (best == kUnassigned || length > bestLength ||
          (length == bestLength && regions_[neighbour].first < regions_[best].first)) {
        best = neighbour;
        bestLength = length;
      }
    return best;
  }

  // The region takes `topic`, and with it joins every neighbour of that
  // topic. Those neighbours touch no other region of the topic, so the
  // regions stay the connected pieces of one topic. Returns the slot of the
  // joined region.
  uint32_t Relabel(uint32_t slot, uint32_t topic) {
    std::vector<uint32_t> joining;
    for (const auto& entry : regions_[slot].borders)
      if (regions_[entry.first].topic == topic) joining.push_back(entry.first);
    uint32_t merged = slot;
    for (uint32_t other : joining) merged = Join(merged, other);
    regions_[merged].topic = topic;
    return merged;
  }

  // Two touching regions as one, in the slot of the one with more
  // neighbours, so that the shorter list of boundaries is the one that moves.
  uint32_t Join(uint32_t x, uint32_t y) {
    if (regions_[x].borders.size() < regions_[y].borders.size()) std::swap(x, y);
    Region& kept = regions_[x];
    Region& gone = regions_[y];
    kept.area += gone.area;
    kept.first = std::min(kept.first, gone.first);
    for (size_t c = 0; c < 3; ++c) kept.colour[c] += gone.colour[c];
    kept.joins = std::max(kept.joins, gone.joins) + 1;
    kept.borders.erase(y);
    for (const auto& [neighbour, length] : gone.borders) {
      if (neighbour == x) continue;
      kept.borders[neighbour] += length;
      std::map<uint32_t, size_t>& theirs = regions_[neighbour].borders;
      theirs.erase(y);
      theirs[x] += length;
    }
    gone.borders.clear();
    gone.alive = false;
    owner_[y] = x;
    --alive_;
    return x;
  }

  // The slot that holds a piece now.
  uint32_t Owner(uint32_t slot) {
    uint32_t root = slot;
    while (owner_[root] != root) root = owner_[root];
    while (owner_[slot] != root) slot = std::exchange(owner_[slot], root);
    return root;
  }

  std::vector<Region> regions_;
  std::vector<uint32_t> owner_;
  size_t alive_;
};

}  // namespace

std::vector<uint32_t> ConnectedPieces(const std::vector<uint32_t>& labels, size_t H,
                                      size_t W, size_t& count) {
  std::vector<uint32_t> pieces(labels.size(), kUnassigned);
  std::vector<size_t> pending;
  uint32_t next = 0;
  for (size_t start = 0; start < labels.size(); ++start) {
    if (pieces[start] != kUnassigned) continue;
    pieces[start] = next;
    pending.push_back(start);
    while (!pending.empty()) {
      const size_t p = pending.back();
      pending.pop_back();
      SameLabelNeighbours(labels, H, W, p, [&](size_t q) {
        if (pieces[q] != kUnassigned) return;
        pieces[q] = next;
        pending.push_back(q);
      });
    }
    ++next;
  }
  count = next;
  return pieces;
}

Regions SegmentRegions(const std::vector<uint32_t>& labels, size_t H, size_t W,
                       size_t minimum, const AlikeColours& alike) {
  size_t count = 0;
  const std::vector<uint32_t> pieces = ConnectedPieces(labels, H, W, count);
  Merger merger(labels, pieces, count, H, W, alike.lab);
  merger.MergeSmall(minimum);
  if (alike.lab && alike.within > 0) merger.MergeAlike(alike.within);
  return merger.Numbered(pieces);
}

}  // namespace zel_pipeline
