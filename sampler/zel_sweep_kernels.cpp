// Every loop here is either a chain kept in its plain order or a loop of
// independent per-topic steps written without branches, so that the
// compiler may run several topics in one vector register (every lane does
// the plain operation on the plain operands; -ffp-contract=off keeps each
// product and sum rounded on its own).
#include "zel_sweep_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __AVX2__
#include <immintrin.h>
#endif

namespace zel_kernels {

namespace {

// Sums of up to kMaxChains topics' lists advance together.
constexpr unsigned kMaxChains = 12;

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

void AdvanceChains(unsigned count, const double* column, Chain* chains,
                   size_t steps, LinePrefetch& prefetch) {
  switch (count) {
    case 1: AdvanceChains<1>(column, chains, steps, prefetch); break;
    case 2: AdvanceChains<2>(column, chains, steps, prefetch); break;
    case 3: AdvanceChains<3>(column, chains, steps, prefetch); break;
    case 4: AdvanceChains<4>(column, chains, steps, prefetch); break;
    case 5: AdvanceChains<5>(column, chains, steps, prefetch); break;
    case 6: AdvanceChains<6>(column, chains, steps, prefetch); break;
    case 7: AdvanceChains<7>(column, chains, steps, prefetch); break;
    case 8: AdvanceChains<8>(column, chains, steps, prefetch); break;
    case 9: AdvanceChains<9>(column, chains, steps, prefetch); break;
    case 10: AdvanceChains<10>(column, chains, steps, prefetch); break;
    case 11: AdvanceChains<11>(column, chains, steps, prefetch); break;
    default: AdvanceChains<kMaxChains>(column, chains, steps, prefetch); break;
  }
}

// Sums the chains to their ends: all advance by the shortest remaining
// length, the finished ones drop out, and so on.
void SumChains(const double* column, Chain* chains, unsigned count,
               double* sums, LinePrefetch& prefetch) {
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

// An unsigned count as a double, exactly.
inline double Exact(unsigned count) { return static_cast<double>(count); }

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

void ScatterSparse(const double* values, const mwIndex* rows, unsigned stored,
                   const unsigned* labels, double* sums) {
  for (unsigned t = 0; t < stored; ++t) sums[labels[rows[t]]] += values[t];
}

void PrefetchLabels(const mwIndex* rows, unsigned stored,
                    const unsigned* labels) {
  for (unsigned t = 0; t < stored; ++t) __builtin_prefetch(labels + rows[t]);
}

void TopicSiteLists::Build(const std::vector<unsigned>& labels,
                           unsigned topics) {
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

bool DenseSweepUsesTopicLists(unsigned topics) {
  return topics <= kListTopicLimit;
}

// Four lanes at a time where the machine has AVX2, then the remaining
// topics one by one with the same operations. Each lane computes exactly
// what the one-by-one loop computes for its topic.
#ifdef __AVX2__

namespace {

constexpr unsigned kLanes = 4;

// Four unsigned counts as doubles, exactly: converted as signed 32-bit
// values, then 2^32 added where the sign bit was set (+0.0 elsewhere, which
// changes no non-negative value).
inline __m256d ExactCountLanes(__m128i raw) {
  const __m256d asSigned = _mm256_cvtepi32_pd(raw);
  const __m256d wrapped = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_srai_epi32(raw, 31)));
  return _mm256_add_pd(asSigned, _mm256_and_pd(wrapped, _mm256_set1_pd(4294967296.0)));
}

inline __m128i LoadCounts(const unsigned* counts) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts));
}

inline __m256d ExactCounts(const unsigned* counts) {
  return ExactCountLanes(LoadCounts(counts));
}

}  // namespace

#else

constexpr unsigned kLanes = 1;

#endif

void MeanAffinities(double* cond, const unsigned* counts, unsigned K) {
  unsigned k = 0;
#ifdef __AVX2__
  const __m256d one = _mm256_set1_pd(1.0);
  for (; k + kLanes <= K; k += kLanes) {
    const __m256d n = ExactCounts(counts + k);
    const __m256d populated = _mm256_cmp_pd(n, _mm256_setzero_pd(), _CMP_GT_OQ);
    const __m256d mean =
        _mm256_div_pd(_mm256_loadu_pd(cond + k), _mm256_blendv_pd(one, n, populated));
    // An empty topic's factor is +0.0: all bits clear.
    _mm256_storeu_pd(cond + k, _mm256_and_pd(mean, populated));
  }
#endif
  for (; k < K; ++k) cond[k] = counts[k] > 0 ? cond[k] / Exact(counts[k]) : 0.0;
}

#ifndef __AVX2__

namespace {

// One topic's steps.
inline double TopicStep(const TopicSteps& t, unsigned k) {
  double cond = t.cond[k];
  if (t.mean) cond = t.counts[k] > 0 ? cond / Exact(t.counts[k]) : 0.0;
  if (t.row) {
    const double quotient = (Exact(t.row[k]) + t.eta) / (Exact(t.totals[k]) + t.etaSum);
    cond = cond * quotient;
  }
  t.cond[k] = cond;
  t.weights[k] = Exact(t.counts[k]) + t.alpha[k];
  return t.cumulative[k] = t.weights[k] * cond;
}

}  // namespace

#endif

#ifdef __AVX2__

namespace {

struct FourTopics {
  __m128i counts, row, totals;
  __m256d alpha, cond;
};

struct FourResults {
  __m256d cond, weight, product;
};

// Four topics' steps, each lane one topic's.
inline FourResults FourTopicSteps(bool mean, bool words, const FourTopics& in, __m256d eta,
                                  __m256d etaSum) {
  const __m256d n = ExactCountLanes(in.counts);
  __m256d cond = in.cond;
  if (mean) {
    const __m256d populated = _mm256_cmp_pd(n, _mm256_setzero_pd(), _CMP_GT_OQ);
    // An empty topic's factor is +0.0: all bits clear.
    cond = _mm256_and_pd(
        _mm256_div_pd(cond, _mm256_blendv_pd(_mm256_set1_pd(1.0), n, populated)), populated);
  }
  if (words) {
    const __m256d quotient = _mm256_div_pd(_mm256_add_pd(ExactCountLanes(in.row), eta),
                                           _mm256_add_pd(ExactCountLanes(in.totals), etaSum));
    cond = _mm256_mul_pd(cond, quotient);
  }
  const __m256d weight = _mm256_add_pd(n, in.alpha);
  return FourResults{cond, weight, _mm256_mul_pd(weight, cond)};
}

// Lanes whose product is not >= 0, as bits.
inline unsigned NegativeLanes(__m256d product) {
  return 0xF & ~static_cast<unsigned>(
                   _mm256_movemask_pd(_mm256_cmp_pd(product, _mm256_setzero_pd(), _CMP_GE_OQ)));
}

}  // namespace

Cumulated RunTopicSteps(const TopicSteps& t, unsigned K) {
  const __m256d eta = _mm256_set1_pd(t.eta);
  const __m256d etaSum = _mm256_set1_pd(t.etaSum);
  const bool words = t.row != nullptr;
  // Local copies: the stores below could otherwise alias the fields.
  const unsigned* const counts = t.counts;
  const unsigned* const row = t.row;
  const unsigned* const totals = t.totals;
  const double* const alpha = t.alpha;
  double* const condOut = t.cond;
  double* const weights = t.weights;
  double* const products = t.cumulative;
  const bool mean = t.mean;
  unsigned negative = 0;
  unsigned k = 0;
  for (; k + kLanes <= K; k += kLanes) {
    FourTopics in;
    in.counts = LoadCounts(counts + k);
    in.row = words ? LoadCounts(row + k) : _mm_setzero_si128();
    in.totals = words ? LoadCounts(totals + k) : _mm_setzero_si128();
    in.alpha = _mm256_loadu_pd(alpha + k);
    in.cond = _mm256_loadu_pd(condOut + k);
    const FourResults out = FourTopicSteps(mean, words, in, eta, etaSum);
    _mm256_storeu_pd(condOut + k, out.cond);
    _mm256_storeu_pd(weights + k, out.weight);
    _mm256_storeu_pd(products + k, out.product);
    negative |= NegativeLanes(out.product);
  }
  if (k < K) {
    // The last topics through the same four lanes, the missing ones zero
    // (their results are dropped). The inputs are gathered in registers:
    // loading a vector over single stores would wait for each of them.
    const unsigned left = K - k;
    auto count = [&](const unsigned* values, unsigned l) {
      return l < left ? static_cast<int>(values[k + l]) : 0;
    };
    auto value = [&](const double* values, unsigned l) { return l < left ? values[k + l] : 0.0; };
    FourTopics in;
    in.counts = _mm_setr_epi32(count(t.counts, 0), count(t.counts, 1), count(t.counts, 2),
                               count(t.counts, 3));
    in.row = words ? _mm_setr_epi32(count(t.row, 0), count(t.row, 1), count(t.row, 2),
                                    count(t.row, 3))
                   : _mm_setzero_si128();
    in.totals = words ? _mm_setr_epi32(count(t.totals, 0), count(t.totals, 1),
                                       count(t.totals, 2), count(t.totals, 3))
                      : _mm_setzero_si128();
    in.alpha = _mm256_setr_pd(value(t.alpha, 0), value(t.alpha, 1), value(t.alpha, 2),
                              value(t.alpha, 3));
    in.cond = _mm256_setr_pd(value(t.cond, 0), value(t.cond, 1), value(t.cond, 2),
                             value(t.cond, 3));
    const FourResults out = FourTopicSteps(t.mean, words, in, eta, etaSum);
    alignas(32) double cond[kLanes], weights[kLanes], products[kLanes];
    _mm256_store_pd(cond, out.cond);
    _mm256_store_pd(weights, out.weight);
    _mm256_store_pd(products, out.product);
    for (unsigned l = 0; l < left; ++l) {
      t.cond[k + l] = cond[l];
      t.weights[k + l] = weights[l];
      t.cumulative[k + l] = products[l];
    }
    negative |= NegativeLanes(out.product) & ((1u << left) - 1);
  }
  double* cumulative = t.cumulative;
  for (k = 1; k < K; ++k) cumulative[k] = cumulative[k] + cumulative[k - 1];
  return Cumulated{cumulative[K - 1], negative == 0};
}

#else

Cumulated RunTopicSteps(const TopicSteps& t, unsigned K) {
  bool nonNegative = true;
  for (unsigned k = 0; k < K; ++k) nonNegative = TopicStep(t, k) >= 0 && nonNegative;
  double* cumulative = t.cumulative;
  for (unsigned k = 1; k < K; ++k) cumulative[k] = cumulative[k] + cumulative[k - 1];
  return Cumulated{cumulative[K - 1], nonNegative};
}

#endif

void Normalise(double* cumulative, unsigned K) {
  const double total = cumulative[K - 1];
  unsigned k = 0;
#ifdef __AVX2__
  const __m256d totals = _mm256_set1_pd(total);
  for (; k + kLanes < K; k += kLanes)
    _mm256_storeu_pd(cumulative + k, _mm256_div_pd(_mm256_loadu_pd(cumulative + k), totals));
#endif
  for (; k + 1 < K; ++k) cumulative[k] = cumulative[k] / total;
  cumulative[K - 1] = 1.0;
}

unsigned SearchNormalised(const double* cumulative, unsigned K, double u) {
  unsigned j = 0;
  while (j < K && u > cumulative[j]) ++j;
  return j;
}

unsigned SearchUnnormalised(double* cumulative, const Cumulated& summed,
                            unsigned K, double u) {
  const double total = summed.total;
  if (K < 2 || !summed.nonNegative || !(total > 0) || std::isinf(total)) {
    Normalise(cumulative, K);
    return SearchNormalised(cumulative, K, u);
  }
  const unsigned last = K - 1;
  // Entry j of the normalised distribution reaches u: the plain test.
  auto reaches = [&](unsigned j) {
    return j == last || !(u > cumulative[j] / total);
  };
  const double target = u * total;
  unsigned j = 0;
  while (j < last && cumulative[j] < target) ++j;
  while (j > 0 && reaches(j - 1)) --j;
  while (!reaches(j)) ++j;
  return j;
}

}  // namespace zel_kernels
