#include "site_neighbours.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <utility>

namespace zel_pipeline {

namespace {

// Rows of sites handed out at a time: enough work per task, few tasks.
constexpr size_t kSitesPerTask = 64;

// site(i) for every site, in blocks of sites shared by the threads.
void ForEverySite(size_t N, const ParallelFor& parallel,
                  const std::function<void(size_t)>& site) {
  parallel((N + kSitesPerTask - 1) / kSitesPerTask, [&](size_t task) {
    const size_t end = std::min(N, (task + 1) * kSitesPerTask);
    for (size_t i = task * kSitesPerTask; i < end; ++i) site(i);
  });
}

// A site and its squared distance from the site being served, ordered by
// distance and then by site: the ranking both searches below produce.
struct Candidate {
  double squared;
  size_t site;
  bool operator<(const Candidate& other) const {
    return squared < other.squared || (squared == other.squared && site < other.site);
  }
};

// The keep best candidates seen so far, in rank order.
class BestSites {
 public:
  explicit BestSites(size_t keep) : keep_(keep) { best_.reserve(keep + 1); }

  bool full() const { return best_.size() == keep_; }
  double worst() const { return best_.back().squared; }

  void Offer(const Candidate& candidate) {
    if (full() && !(candidate < best_.back())) return;
    best_.insert(std::upper_bound(best_.begin(), best_.end(), candidate), candidate);
    if (best_.size() > keep_) best_.pop_back();
  }

  void CopyTo(size_t* row) const {
    for (size_t r = 0; r < keep_; ++r) row[r] = best_[r].site;
  }

 private:
  size_t keep_;
  std::vector<Candidate> best_;
};

// The keep nearest other sites of each of the N sites of D values each (one
// site's values together), by comparing every pair: the form the tree's
// search must match, and the one used when a value is not finite (a tree
// cannot bound a distance that may be NaN).
std::vector<size_t> NearestByScan(const std::vector<double>& sites, size_t N, size_t D,
                                  size_t keep, const ParallelFor& parallel) {
  std::vector<size_t> nearest(N * keep);
  ForEverySite(N, parallel, [&](size_t i) {
    BestSites best(keep);
    const double* own = sites.data() + i * D;
    for (size_t j = 0; j < N; ++j)
      if (j != i) best.Offer({SquaredDistance(own, sites.data() + j * D, D), j});
    best.CopyTo(nearest.data() + i * keep);
  });
  return nearest;
}

// A k-d tree over the sites: each node holds a run of `order` and the
// smallest box around its sites; a node either has two children or is a
// leaf of at most kLeafSites.
class SiteTree {
 public:
  SiteTree(const std::vector<double>& sites, size_t N, size_t D)
      : sites_(sites), D_(D), order_(N) {
    std::iota(order_.begin(), order_.end(), size_t{0});
    nodes_.reserve(2 * (N / kLeafSites + 1));
    Build(0, N);
  }

  // The keep nearest sites to site i, i itself left out.
  void Search(size_t i, BestSites& best) const {
    const double* point = sites_.data() + i * D_;
    Visit(0, Bound(0, point), i, point, best);
  }

 private:
  static constexpr size_t kLeafSites = 12;

  struct Node {
    size_t begin, end;
    size_t left = 0, right = 0;  // children; 0 for a leaf
  };

  const double* Site(size_t j) const { return sites_.data() + j * D_; }
  const double* Low(size_t node) const { return boxes_.data() + 2 * node * D_; }
  const double* High(size_t node) const { return Low(node) + D_; }

  size_t Build(size_t begin, size_t end) {
    const size_t node = nodes_.size();
    nodes_.push_back({begin, end});
    boxes_.resize(2 * nodes_.size() * D_);
    double* low = boxes_.data() + 2 * node * D_;
    double* high = low + D_;
    std::copy(Site(order_[begin]), Site(order_[begin]) + D_, low);
    std::copy(low, low + D_, high);
    for (size_t k = begin + 1; k < end; ++k)
      for (size_t d = 0; d < D_; ++d) {
        low[d] = std::min(low[d], Site(order_[k])[d]);
        high[d] = std::max(high[d], Site(order_[k])[d]);
      }
    if (end - begin <= kLeafSites) return node;
    size_t widest = 0;
    for (size_t d = 1; d < D_; ++d)
      if (high[d] - low[d] > high[widest] - low[widest]) widest = d;
    if (!(high[widest] > low[widest])) return node;  // all sites alike
    const size_t middle = begin + (end - begin) / 2;
    std::nth_element(
        order_.begin() + begin, order_.begin() + middle, order_.begin() + end,
        [&](size_t a, size_t b) { return Site(a)[widest] < Site(b)[widest]; });
    const size_t left = Build(begin, middle);
    const size_t right = Build(middle, end);
    nodes_[node].left = left;
    nodes_[node].right = right;
    return node;
  }

  // No site in the box is nearer than this. Each term is the square of a
  // gap no wider than the site's own difference in that value, and sums
  // and squares of such terms round no higher than the site's own, so the
  // bound never exceeds the distance SquaredDistance gives.
  double Bound(size_t node, const double* point) const {
    const double* low = Low(node);
    const double* high = High(node);
    double sum = 0.0;
    for (size_t d = 0; d < D_; ++d) {
      double gap = 0.0;
      if (point[d] < low[d])
        gap = low[d] - point[d];
      else if (point[d] > high[d])
        gap = point[d] - high[d];
      sum += gap * gap;
    }
    return sum;
  }

  // A box is skipped only when its bound (computed once, by the caller)
  // is beyond the worst kept distance: a site at exactly that distance may
  // still rank higher.
  void Visit(size_t node, double bound, size_t i, const double* point,
             BestSites& best) const {
    if (best.full() && bound > best.worst()) return;
    const Node& n = nodes_[node];
    if (n.left == 0) {
      for (size_t k = n.begin; k < n.end; ++k) {
        const size_t j = order_[k];
        if (j != i) best.Offer({SquaredDistance(point, Site(j), D_), j});
      }
      return;
    }
    const double left = Bound(n.left, point), right = Bound(n.right, point);
    if (right < left) {
      Visit(n.right, right, i, point, best);
      Visit(n.left, left, i, point, best);
    } else {
      Visit(n.left, left, i, point, best);
      Visit(n.right, right, i, point, best);
    }
  }

  const std::vector<double>& sites_;
  size_t D_;
  std::vector<size_t> order_;
  std::vector<Node> nodes_;
  std::vector<double> boxes_;  // per node: D lows, then D highs
};

// The keep nearest other sites of each site, ranked as NearestByScan ranks
// them, through the tree: about N log N distances instead of N².
std::vector<size_t> NearestOf(const std::vector<double>& sites, size_t N, size_t D,
                              size_t keep, const ParallelFor& parallel) {
  const bool finite = std::all_of(sites.begin(), sites.end(),
                                  [](double value) { return std::isfinite(value); });
  if (!finite || D == 0) return NearestByScan(sites, N, D, keep, parallel);
  const SiteTree tree(sites, N, D);
  std::vector<size_t> nearest(N * keep);
  ForEverySite(N, parallel, [&](size_t i) {
    BestSites best(keep);
    tree.Search(i, best);
    best.CopyTo(nearest.data() + i * keep);
  });
  return nearest;
}

}  // namespace

std::vector<size_t> NearestSites(const Matrix& features, size_t keep,
                                 const ParallelFor& parallel) {
  return NearestOf(RowMajor(features), features.rows, features.columns, keep, parallel);
}

SparseColumns NeighbourDistances(const Matrix& features, size_t keep,
                                 const ParallelFor& parallel) {
  const size_t N = features.rows, D = features.columns;
  const std::vector<double> sites = RowMajor(features);
  const std::vector<size_t> nearest = NearestOf(sites, N, D, keep, parallel);
  // Every tie in both directions, then each column's rows sorted once.
  std::vector<std::vector<size_t>> tied(N);
  for (size_t i = 0; i < N; ++i)
    for (size_t r = 0; r < keep; ++r) {
      const size_t j = nearest[i * keep + r];
      tied[i].push_back(j);
      tied[j].push_back(i);
    }
  SparseColumns distances;
  distances.n = N;
  distances.starts.assign(N + 1, 0);
  for (size_t j = 0; j < N; ++j) {
    std::sort(tied[j].begin(), tied[j].end());
    tied[j].erase(std::unique(tied[j].begin(), tied[j].end()), tied[j].end());
    distances.starts[j + 1] = distances.starts[j] + tied[j].size();
  }
  distances.rows.resize(distances.starts[N]);
  distances.values.resize(distances.starts[N]);
  // Both entries of a pair get the same distance: a difference and its
  // negation square alike.
  ForEverySite(N, parallel, [&](size_t j) {
    size_t at = distances.starts[j];
    for (size_t i : tied[j]) {
      const double d =
          std::sqrt(SquaredDistance(sites.data() + i * D, sites.data() + j * D, D));
      distances.rows[at] = i;
      distances.values[at++] = std::max(d, std::numeric_limits<double>::min());
    }
  });
  return distances;
}

}  // namespace zel_pipeline
