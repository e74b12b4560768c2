// The affinity sums of one site: the plain scatter over a dense or sparse
// column, the labels one byte each, and the sums along the topics' site
// lists. Every loop here is either a chain kept in its plain order or a
// loop of independent sums, each adding the plain values in the plain order.
#include "zel_sweep_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace zel_kernels {

namespace {

// Sums of up to kMaxChains topics' lists advance together: enough chains
// to hide the latency of the additions, few enough that every chain's
// cursor stays in a general register (with ten or twelve the compiler
// parks cursors in vector registers and moves them back at every step).
constexpr unsigned kMaxChains = 6;

// Topics at or below this count sum along their lists in a dense sweep.
constexpr unsigned kListTopicLimit = 24;

// A cursor that asks for the cache lines of the next site's column, one
// line per call, while the current column is summed: a dense sweep reads A
// column after column, and the sums along the topic lists jump within a
// column where the hardware's own prefetcher cannot follow them. Only a
// hint: no value depends on it.
class LinePrefetch {
 public:
  LinePrefetch(const double* begin, size_t count)
      : next_(reinterpret_cast<const char*>(begin)),
        end_(reinterpret_cast<const char*>(begin + count)) {}
  void Step() {
    if (next_ < end_) {
      __builtin_prefetch(next_);
      next_ += kLine;
    }
  }

 private:
  static constexpr size_t kLine = 64;
  const char* next_;
  const char* end_;
};

struct Chain {
  const unsigned* next;
  const unsigned* end;
  double sum;
  unsigned topic;
};

// `steps` additions on each of the first G chains, the chains interleaved.
template <unsigned G>
void AdvanceChains(const double* column, Chain* chains, size_t steps,
                   LinePrefetch& prefetch) {
  const unsigned* at[G];
  double sum[G];
  for (unsigned g = 0; g < G; ++g) {
    at[g] = chains[g].next;
    sum[g] = chains[g].sum;
  }
  for (size_t t = 0; t < steps; ++t) {
    prefetch.Step();
    for (unsigned g = 0; g < G; ++g) sum[g] += column[at[g][t]];
  }
  for (unsigned g = 0; g < G; ++g) {
    chains[g].next = at[g] + steps;
    chains[g].sum = sum[g];
  }
}

void AdvanceChains(unsigned count, const double* column, Chain* chains, size_t steps,
                   LinePrefetch& prefetch) {
  static_assert(kMaxChains == 6, "one case for each chain count below kMaxChains");
  switch (count) {
    case 1:
      AdvanceChains<1>(column, chains, steps, prefetch);
      break;
    case 2:
      AdvanceChains<2>(column, chains, steps, prefetch);
      break;
    case 3:
      AdvanceChains<3>(column, chains, steps, prefetch);
      break;
    case 4:
      AdvanceChains<4>(column, chains, steps, prefetch);
      break;
    case 5:
      AdvanceChains<5>(column, chains, steps, prefetch);
      break;
    default:
      AdvanceChains<kMaxChains>(column, chains, steps, prefetch);
      break;
  }
}

// Sums the chains to their ends: all advance by the shortest remaining
// length, the finished ones drop out, and so on.
void SumChains(const double* column, Chain* chains, unsigned count, double* sums,
               LinePrefetch& prefetch) {
  while (count > 0) {
    size_t shortest = static_cast<size_t>(chains[0].end - chains[0].next);
    for (unsigned g = 1; g < count; ++g)
      shortest = std::min(shortest, static_cast<size_t>(chains[g].end - chains[g].next));
    AdvanceChains(count, column, chains, shortest, prefetch);
    unsigned kept = 0;
    for (unsigned g = 0; g < count; ++g) {
      if (chains[g].next == chains[g].end)
        sums[chains[g].topic] = chains[g].sum;
      else
        chains[kept++] = chains[g];
    }
    count = kept;
  }
}

}  // namespace

void ScatterDense(const double* column, const unsigned* labels, unsigned n,
                  double* sums) {
  // The next column follows this one in memory: its lines are asked for
  // some way ahead of the values being added.
  constexpr unsigned kAhead = 512;
  unsigned j = 0;
  for (; j + 8 <= n; j += 8) {
    __builtin_prefetch(column + j + kAhead);
    for (unsigned t = j; t < j + 8; ++t) sums[labels[t]] += column[t];
  }
  for (; j < n; ++j) sums[labels[j]] += column[j];
}

namespace {

template <typename Label>
void ScatterStored(const double* values, const mwIndex* rows, unsigned stored,
                   const Label* labels, double* sums) {
  for (unsigned t = 0; t < stored; ++t) sums[labels[rows[t]]] += values[t];
}

}  // namespace

void ScatterSparse(const double* values, const mwIndex* rows, unsigned stored,
                   const unsigned* labels, double* sums) {
  ScatterStored(values, rows, stored, labels, sums);
}

void ScatterSparse(const double* values, const mwIndex* rows, unsigned stored,
                   const unsigned char* labels, double* sums) {
  ScatterStored(values, rows, stored, labels, sums);
}

void PrefetchLabels(const mwIndex* rows, unsigned stored, const unsigned* labels) {
  for (unsigned t = 0; t < stored; ++t) __builtin_prefetch(labels + rows[t]);
}

void ByteLabels::Build(const std::vector<unsigned>& labels) {
  bytes_.assign(labels.begin(), labels.end());
}

void TopicSiteLists::Build(const std::vector<unsigned>& labels, unsigned topics) {
  const unsigned n = static_cast<unsigned>(labels.size());
  topics_ = topics;
  capacity_ = n;
  sites_.resize(static_cast<size_t>(topics) * n);
  sizes_.assign(topics, 0u);
  for (unsigned j = 0; j < n; ++j) {
    const unsigned k = labels[j];
    sites_[static_cast<size_t>(k) * capacity_ + sizes_[k]++] = j;
  }
}

void TopicSiteLists::Move(unsigned site, unsigned from, unsigned to) {
  unsigned* source = sites_.data() + static_cast<size_t>(from) * capacity_;
  unsigned* leaving = std::lower_bound(source, source + sizes_[from], site);
  std::memmove(leaving, leaving + 1,
               (source + sizes_[from] - leaving - 1) * sizeof(unsigned));
  --sizes_[from];
  unsigned* target = sites_.data() + static_cast<size_t>(to) * capacity_;
  unsigned* entering = std::lower_bound(target, target + sizes_[to], site);
  std::memmove(entering + 1, entering,
               (target + sizes_[to] - entering) * sizeof(unsigned));
  *entering = site;
  ++sizes_[to];
}

void TopicSiteLists::Sum(const double* column, double* sums) const {
  // The topics in groups of at most kMaxChains, of equal size.
  const unsigned groups = (topics_ + kMaxChains - 1) / kMaxChains;
  const unsigned perGroup = groups > 0 ? (topics_ + groups - 1) / groups : 0;
  LinePrefetch prefetch(column + capacity_, capacity_);
  Chain chains[kMaxChains];
  unsigned count = 0;
  for (unsigned k = 0; k < topics_; ++k) {
    const unsigned* first = Sites(k);
    if (sizes_[k] == 0)
      sums[k] = 0.0;
    else
      chains[count++] = Chain{first, first + sizes_[k], 0.0, k};
    if ((k + 1) % perGroup == 0 || k + 1 == topics_) {
      SumChains(column, chains, count, sums, prefetch);
      count = 0;
    }
  }
}

double TopicSiteLists::SumTopic(const double* column, unsigned topic) const {
  const unsigned* sites = Sites(topic);
  double sum = 0.0;
  for (unsigned t = 0; t < sizes_[topic]; ++t) sum += column[sites[t]];
  return sum;
}

bool DenseSweepUsesTopicLists(unsigned topics) { return topics <= kListTopicLimit; }

}  // namespace zel_kernels
