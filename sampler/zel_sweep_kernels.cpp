// Every loop here is either a chain kept in its plain order or a loop of
// independent per-topic steps written without branches, so that the
// compiler may run several topics in one vector register (every lane does
// the plain operation on the plain operands; -ffp-contract=off keeps each
// product and sum rounded on its own).
#include "zel_sweep_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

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
void PrefetchStored(const mwIndex* rows, unsigned stored, const Label* labels) {
  for (unsigned t = 0; t < stored; ++t) __builtin_prefetch(labels + rows[t]);
}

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
  PrefetchStored(rows, stored, labels);
}

void PrefetchLabels(const mwIndex* rows, unsigned stored, const unsigned char* labels) {
  PrefetchStored(rows, stored, labels);
}

void ByteLabels::Build(const std::vector<unsigned>& labels) {
  bytes_.assign(labels.begin(), labels.end());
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

namespace {

// Rounds a topic count up to whole groups of four.
inline size_t GroupedSize(unsigned K) { return (static_cast<size_t>(K) + 3) / 4 * 4; }

}  // namespace

void TopicValues::Reset(const unsigned* counts, const double* alpha, const unsigned* totals,
                        double etaSum, unsigned K) {
  alpha_ = alpha;
  etaSum_ = etaSum;
  counts_.assign(GroupedSize(K), 0.0);
  weights_.assign(GroupedSize(K), 0.0);
  denominators_.assign(GroupedSize(K), 0.0);
  work_.assign(3 * GroupedSize(K), 0.0);
  for (unsigned k = 0; k < K; ++k) {
    SetCount(k, counts[k]);
    if (totals) SetTotal(k, totals[k]);
  }
}

// Four lanes at a time where the machine has AVX2, the topics left over
// after the groups of four through the same lanes. Each lane computes
// exactly what the one-by-one loop computes for its topic.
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

// Four counts below 2^31 as doubles, exactly: as signed 32-bit values.
// The caller checks the sign bits and converts again with ExactCountLanes
// where one was set.
inline __m256d SmallCountLanes(__m128i raw) { return _mm256_cvtepi32_pd(raw); }

inline __m128i LoadCounts(const unsigned* counts) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts));
}

// The lanes below `used` selected, as the sign bits of 32-bit and of
// 64-bit lanes: masked loads read nothing past them.
inline __m128i LaneMask32(unsigned used) {
  return _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int>(used)), _mm_setr_epi32(0, 1, 2, 3));
}
inline __m256i LaneMask64(unsigned used) {
  return _mm256_cvtepi32_epi64(LaneMask32(used));
}

}  // namespace

#else

constexpr unsigned kLanes = 1;

#endif

void MeanAffinities(double* cond, const TopicValues& values, unsigned K) {
  const double* counts = values.counts();
  unsigned k = 0;
#ifdef __AVX2__
  const __m256d one = _mm256_set1_pd(1.0);
  for (; k + kLanes <= K; k += kLanes) {
    const __m256d n = _mm256_loadu_pd(counts + k);
    const __m256d populated = _mm256_cmp_pd(n, _mm256_setzero_pd(), _CMP_GT_OQ);
    const __m256d mean =
        _mm256_div_pd(_mm256_loadu_pd(cond + k), _mm256_blendv_pd(one, n, populated));
    // An empty topic's factor is +0.0: all bits clear.
    _mm256_storeu_pd(cond + k, _mm256_and_pd(mean, populated));
  }
#endif
  for (; k < K; ++k) cond[k] = counts[k] > 0 ? cond[k] / counts[k] : 0.0;
}

namespace {

// One topic's steps up to its product.
inline double TopicProduct(const TopicSteps& t, unsigned k) {
  const TopicValues& values = *t.values;
  double cond = t.factors ? t.factors[k] : 1.0;
  if (t.mean) {
    const double n = values.counts()[k];
    cond = n > 0 ? cond / n : 0.0;
  }
  if (t.row) {
    const double quotient =
        (static_cast<double>(t.row[k]) + t.eta) / values.denominators()[k];
    cond = cond * quotient;
  }
  const double weight = values.weights()[k];
  if (t.cond) t.cond[k] = cond;
  if (t.weights) t.weights[k] = weight;
  return weight * cond;
}

}  // namespace

#ifndef __AVX2__

Cumulated RunTopicSteps(const TopicSteps& t, unsigned K) {
  bool nonNegative = true;
  double running = 0.0;
  for (unsigned k = 0; k < K; ++k) {
    const double product = TopicProduct(t, k);
    nonNegative = product >= 0 && nonNegative;
    running = k == 0 ? product : product + running;
    t.cumulative[k] = running;
  }
  return Cumulated{running, nonNegative};
}

#else

namespace {

struct FourTopics {
  __m256d n, weight, cond, denominator;
  __m128i row;
};

struct FourResults {
  __m256d cond, weight, product;
};

// How the steps of four topics convert the word's counts: every count
// exactly, or only those below 2^31 (the others are found by their sign
// bits and the steps made again exactly).
enum class RowCounts { kAny, kBelow2To31 };

template <RowCounts kRow>
inline __m256d RowLanes(__m128i raw) {
  return kRow == RowCounts::kAny ? ExactCountLanes(raw) : SmallCountLanes(raw);
}

// Four topics' steps, each lane one topic's. `ones`: every factor starts
// at 1 and no mean is taken, so the word factor is the quotient itself
// (1 * q is q, bit for bit: a quotient that is NaN is already quiet).
template <RowCounts kRow>
inline FourResults FourTopicSteps(bool mean, bool words, bool ones, const FourTopics& in,
                                  __m256d eta) {
  __m256d cond = in.cond;
  if (mean) {
    const __m256d populated = _mm256_cmp_pd(in.n, _mm256_setzero_pd(), _CMP_GT_OQ);
    // An empty topic's factor is +0.0: all bits clear.
    cond = _mm256_and_pd(
        _mm256_div_pd(cond, _mm256_blendv_pd(_mm256_set1_pd(1.0), in.n, populated)), populated);
  }
  if (words) {
    const __m256d quotient =
        _mm256_div_pd(_mm256_add_pd(RowLanes<kRow>(in.row), eta), in.denominator);
    cond = ones && !mean ? quotient : _mm256_mul_pd(cond, quotient);
  }
  return FourResults{cond, in.weight, _mm256_mul_pd(in.weight, cond)};
}

// Lanes whose product is not >= 0, as bits.
inline unsigned NegativeLanes(__m256d product) {
  return 0xF & ~static_cast<unsigned>(
                   _mm256_movemask_pd(_mm256_cmp_pd(product, _mm256_setzero_pd(), _CMP_GE_OQ)));
}

// The cumulative chain through four topics' products: the sum before each
// lane plus that lane's product, the first lane's sum before being
// `running`, one addition after the other as the plain loop makes them.
// Returns the four sums and leaves the last in `running`. The chain of the
// next four topics starts as soon as this one ends, while their divisions
// are still under way. (The sum before is the first operand; where both
// operands are NaN the first one's bits are the result's, and the
// compiled plain loop may order them either way: a NaN total is summed
// again by SumAsThePlainLoop.)
inline __m256d ChainFour(__m256d products, __m128d& running) {
  const __m128d low = _mm256_castpd256_pd128(products);
  const __m128d high = _mm256_extractf128_pd(products, 1);
  const __m128d c0 = _mm_add_sd(running, low);
  const __m128d c1 = _mm_add_sd(c0, _mm_unpackhi_pd(low, low));
  const __m128d c2 = _mm_add_sd(c1, high);
  const __m128d c3 = _mm_add_sd(c2, _mm_unpackhi_pd(high, high));
  running = c3;
  return _mm256_set_m128d(_mm_unpacklo_pd(c2, c3), _mm_unpacklo_pd(c0, c1));
}

// The steps of every topic with the word's counts converted as kRow says;
// `wide` gathers the sign bits of those counts.
template <RowCounts kRow>
Cumulated FourTopicsAtATime(const TopicSteps& t, unsigned K, __m128i& wide) {
  const __m256d eta = _mm256_set1_pd(t.eta);
  const __m256d one = _mm256_set1_pd(1.0);
  // Local copies: the stores below could otherwise alias the fields.
  const double* const counts = t.values->counts();
  const double* const weightValues = t.values->weights();
  const double* const denominators = t.values->denominators();
  const unsigned* const row = t.row;
  const double* const factors = t.factors;
  double* const condOut = t.cond;
  double* const weightsOut = t.weights;
  double* const cumulative = t.cumulative;
  const bool mean = t.mean;
  const bool words = row != nullptr;
  const bool ones = factors == nullptr;
  // -0.0 is the one exact neutral of addition (-0.0 + x is x for every x,
  // +0.0 and -0.0 included): the first topic's sum is its product itself.
  __m128d running = _mm_set_sd(-0.0);
  __m128i signs = _mm_setzero_si128();
  unsigned negative = 0;
  auto load = [&](unsigned k, FourTopics& in) {
    in.n = _mm256_loadu_pd(counts + k);
    in.weight = _mm256_loadu_pd(weightValues + k);
    in.denominator = _mm256_loadu_pd(denominators + k);
  };
  unsigned k = 0;
  for (; k + kLanes <= K; k += kLanes) {
    FourTopics in;
    load(k, in);
    in.cond = ones ? one : _mm256_loadu_pd(factors + k);
    in.row = words ? LoadCounts(row + k) : _mm_setzero_si128();
    signs = _mm_or_si128(signs, in.row);
    const FourResults out = FourTopicSteps<kRow>(mean, words, ones, in, eta);
    if (condOut) _mm256_storeu_pd(condOut + k, out.cond);
    if (weightsOut) _mm256_storeu_pd(weightsOut + k, out.weight);
    _mm256_storeu_pd(cumulative + k, ChainFour(out.product, running));
    negative |= NegativeLanes(out.product);
  }
  double total = _mm_cvtsd_f64(running);
  if (k < K) {
    // The last topics through the same four lanes: the values hold whole
    // groups, the factors and the word's counts are loaded up to K only,
    // the missing lanes zero. Their results are dropped, and their sums
    // come after every real one.
    const unsigned left = K - k;
    FourTopics in;
    load(k, in);
    in.cond = ones ? one : _mm256_maskload_pd(factors + k, LaneMask64(left));
    in.row = words ? _mm_maskload_epi32(reinterpret_cast<const int*>(row + k), LaneMask32(left))
                   : _mm_setzero_si128();
    signs = _mm_or_si128(signs, in.row);
    const FourResults out = FourTopicSteps<kRow>(mean, words, ones, in, eta);
    alignas(32) double cond[kLanes], weight[kLanes], sums[kLanes];
    _mm256_store_pd(cond, out.cond);
    _mm256_store_pd(weight, out.weight);
    _mm256_store_pd(sums, ChainFour(out.product, running));
    for (unsigned l = 0; l < left; ++l) {
      if (condOut) condOut[k + l] = cond[l];
      if (weightsOut) weightsOut[k + l] = weight[l];
      cumulative[k + l] = sums[l];
    }
    total = sums[left - 1];
    negative |= NegativeLanes(out.product) & ((1u << left) - 1);
  }
  wide = signs;
  return Cumulated{total, negative == 0};
}

}  // namespace

namespace {

// The steps of every topic, the word's counts converted as fast as their
// size allows.
Cumulated StepsFourAtATime(const TopicSteps& t, unsigned K) {
  __m128i wide;
  // Where the factors are stored, they may overwrite the very array they
  // are read from: those steps convert every count exactly at once.
  if (t.cond) return FourTopicsAtATime<RowCounts::kAny>(t, K, wide);
  // The word's counts below 2^31 (all of them, short of two billion
  // sites) convert in one instruction; where one is not, the steps are
  // made again with every count converted exactly, over the same inputs.
  const Cumulated summed = FourTopicsAtATime<RowCounts::kBelow2To31>(t, K, wide);
  if (_mm_movemask_ps(_mm_castsi128_ps(wide)) == 0) return summed;
  return FourTopicsAtATime<RowCounts::kAny>(t, K, wide);
}

// The cumulative values summed again by the plain loop's own statement,
// the products stored first. Where two NaNs meet in a sum, the result
// carries the NaN of the operand the compiled code puts first, and the
// compiler may order the operands of the plain loop's additions either
// way (a build with sanitizers orders them otherwise than one without):
// this loop is compiled as that one is, the four-lane chain is not.
Cumulated SumAsThePlainLoop(const TopicSteps& t, unsigned K, bool nonNegative) {
  double* const cumulative = t.cumulative;
  const double* const weights = t.values->weights();
  for (unsigned k = 0; k < K; ++k)  // stored factors are final: the product alone is left
    cumulative[k] = t.cond ? weights[k] * t.cond[k] : TopicProduct(t, k);
  for (unsigned k = 1; k < K; ++k) cumulative[k] = cumulative[k] + cumulative[k - 1];
  return Cumulated{cumulative[K - 1], nonNegative};
}

}  // namespace

Cumulated RunTopicSteps(const TopicSteps& t, unsigned K) {
  const Cumulated summed = StepsFourAtATime(t, K);
  // A NaN among the products leaves the total NaN.
  if (!std::isnan(summed.total)) return summed;
  return SumAsThePlainLoop(t, K, summed.nonNegative);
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

namespace {

// u and u * total are compared without dividing only where u and the
// bounds around u * total are at least this (or u is 0): they are then
// normal numbers, whose roundings are relative. A draw is 0 or at least
// 2^-32.
constexpr double kSmallestDirect = 0x1p-1000;
// The bounds around u * total: any margin of more than 4 units in the last
// place would do.
constexpr double kBelowFactor = 1.0 - 0x1p-49;
constexpr double kAboveFactor = 1.0 + 0x1p-49;

// How many of values[0..n) are below `below` and how many below `above`.
struct Below {
  unsigned below, above;
};
inline Below CountBelow(const double* values, unsigned n, double below, double above) {
  Below count{0, 0};
  unsigned j = 0;
#ifdef __AVX2__
  const __m256d belows = _mm256_set1_pd(below);
  const __m256d aboves = _mm256_set1_pd(above);
  for (; j + kLanes <= n; j += kLanes) {
    const __m256d four = _mm256_loadu_pd(values + j);
    count.below += static_cast<unsigned>(__builtin_popcount(
        static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(four, belows, _CMP_LT_OQ)))));
    count.above += static_cast<unsigned>(__builtin_popcount(
        static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(four, aboves, _CMP_LT_OQ)))));
  }
#endif
  for (; j < n; ++j) {
    count.below += values[j] < below;
    count.above += values[j] < above;
  }
  return count;
}

// SearchUnnormalised; inline, for the sweeps.
inline unsigned SearchRising(double* cumulative, const Cumulated& summed, unsigned K,
                             double u) {
  // With b = u (1 - 2^-49) rounded and below = total * b rounded, and a =
  // u (1 + 2^-49) and above = total * a likewise, each rounding within a
  // factor 1 +- 2^-53: c < below gives c / total < u (1 - 2^-52), at most
  // the double before u, so the normalised value is below u; c >= above
  // gives c / total > u, so the normalised value is not below u. (u = 0
  // makes both bounds 0: the first entry, not below 0, is the topic.)
  const double total = summed.total;
  const double below = total * (u * kBelowFactor);
  const double above = total * (u * kAboveFactor);
  const bool direct = K >= 2 && summed.nonNegative && total > 0 && !std::isinf(total) &&
                      (u == 0 || (u >= kSmallestDirect && below >= kSmallestDirect));
  if (!direct) {
    Normalise(cumulative, K);
    return SearchNormalised(cumulative, K, u);
  }
  // The values rise: the entries below `below` are the first ones, and
  // none of them is the topic; when no entry lies between the bounds, the
  // next one (or the last) is.
  const unsigned last = K - 1;
  const Below count = CountBelow(cumulative, last, below, above);
  unsigned j = count.below;
  if (count.above == j) return j;
  // An entry lies between the bounds: the plain test from the first on.
  while (j < last && u > cumulative[j] / total) ++j;
  return j;
}

}  // namespace

unsigned SearchUnnormalised(double* cumulative, const Cumulated& summed,
                            unsigned K, double u) {
  return SearchRising(cumulative, summed, K, u);
}

namespace {

// The free site at or after `i`; `sites` when there is none.
inline unsigned NextFree(const WordsOnlySweep& w, unsigned i) {
  if (w.prior)
    while (i < w.sites && w.prior[i] != w.K) ++i;
  return i < w.sites ? i : w.sites;
}

inline unsigned* RowOf(const WordsOnlySweep& w, unsigned site) {
  return w.table + w.words[site] * w.columns;
}

inline void TakeOut(const WordsOnlySweep& w, unsigned site) {
  const unsigned z = w.labels[site];
  --w.counts[z];
  --RowOf(w, site)[z];
  --w.totals[z];
  w.values->SetCount(z, w.counts[z]);
  w.values->SetTotal(z, w.totals[z]);
}

inline void PutBack(const WordsOnlySweep& w, unsigned site, unsigned topic) {
  w.labels[site] = topic;
  ++w.counts[topic];
  ++RowOf(w, site)[topic];
  ++w.totals[topic];
  w.values->SetCount(topic, w.counts[topic]);
  w.values->SetTotal(topic, w.totals[topic]);
}

inline void Trace(const WordsOnlySweep& w, const double* cumulative, unsigned& traced) {
  if (!w.trace) return;
  std::memcpy(w.trace + static_cast<size_t>(traced) * w.K, cumulative, w.K * sizeof(double));
  ++traced;
}

}  // namespace

#ifdef __AVX2__

namespace {

// The product of one topic for a site whose word's row is `row`: the steps
// of FourTopicSteps for a factor of 1 and no mean, one lane alone.
inline double WordProduct(const TopicValues& values, const unsigned* row, double eta,
                          unsigned k) {
  const double quotient = (static_cast<double>(row[k]) + eta) / values.denominators()[k];
  return values.weights()[k] * quotient;
}

// Four topics' products for a site whose word's row is `row`, from k on.
template <RowCounts kRow>
inline __m256d FourWordProducts(const TopicValues& values, const unsigned* row, unsigned k,
                                unsigned K, __m256d eta, __m128i& signs) {
  FourTopics in;
  in.n = _mm256_setzero_pd();
  in.weight = _mm256_loadu_pd(values.weights() + k);
  in.denominator = _mm256_loadu_pd(values.denominators() + k);
  in.cond = _mm256_set1_pd(1.0);
  in.row = k + kLanes <= K ? LoadCounts(row + k)
                           : _mm_maskload_epi32(reinterpret_cast<const int*>(row + k),
                                                LaneMask32(K - k));
  signs = _mm_or_si128(signs, in.row);
  return FourTopicSteps<kRow>(false, true, true, in, eta).product;
}

// Every topic's product for the site whose word's row is `row`, into
// whole groups of `products`; false where a count needed converting
// exactly (then done).
void FormWordProducts(const TopicValues& values, const unsigned* row, double eta, unsigned K,
                      double* products) {
  const __m256d etas = _mm256_set1_pd(eta);
  __m128i signs = _mm_setzero_si128();
  for (unsigned k = 0; k < K; k += kLanes)
    _mm256_storeu_pd(products + k,
                     FourWordProducts<RowCounts::kBelow2To31>(values, row, k, K, etas, signs));
  if (_mm_movemask_ps(_mm_castsi128_ps(signs)) == 0) return;
  for (unsigned k = 0; k < K; k += kLanes)
    _mm256_storeu_pd(products + k,
                     FourWordProducts<RowCounts::kAny>(values, row, k, K, etas, signs));
}

// The bits of the lanes below `used` of a group.
inline unsigned UsedLanes(unsigned used) { return used >= kLanes ? 0xF : (1u << used) - 1; }

}  // namespace

bool SweepWordsOnly(const WordsOnlySweep& w) {
  const unsigned K = w.K;
  TopicValues& values = *w.values;
  double* products = values.work(0);
  double* following = values.work(1);
  double* cumulative = values.work(2);
  const __m256d etas = _mm256_set1_pd(w.eta);
  const double* draw = w.draws;
  unsigned traced = 0;
  unsigned site = NextFree(w, 0);
  if (site == w.sites) return true;
  TakeOut(w, site);
  FormWordProducts(values, RowOf(w, site), w.eta, K, products);
  // The topic whose product in `products` is stale, and its fresh value.
  unsigned stale = K;
  double fresh = 0.0;
  for (;;) {
    const unsigned next = NextFree(w, site + 1);
    const bool more = next < w.sites;
    const unsigned* nextRow = more ? RowOf(w, next) : nullptr;
    if (more) TakeOut(w, next);
    // This site's chain, the fresh product in place of the stale one, and
    // beside it the next site's products from the counts as they stand.
    const __m256i staleLanes = _mm256_set1_epi64x(stale);
    const __m256d freshLanes = _mm256_set1_pd(fresh);
    __m256i lanes = _mm256_setr_epi64x(0, 1, 2, 3);
    __m128d running = _mm_set_sd(-0.0);
    __m128i signs = _mm_setzero_si128();
    unsigned negative = 0;
    for (unsigned k = 0; k < K; k += kLanes) {
      const __m256d replaced = _mm256_castsi256_pd(_mm256_cmpeq_epi64(lanes, staleLanes));
      const __m256d p = _mm256_blendv_pd(_mm256_loadu_pd(products + k), freshLanes, replaced);
      lanes = _mm256_add_epi64(lanes, _mm256_set1_epi64x(kLanes));
      negative |= NegativeLanes(p) & UsedLanes(K - k);
      _mm256_storeu_pd(cumulative + k, ChainFour(p, running));
      if (more)
        _mm256_storeu_pd(following + k, FourWordProducts<RowCounts::kBelow2To31>(
                                             values, nextRow, k, K, etas, signs));
    }
    if (more && _mm_movemask_ps(_mm_castsi128_ps(signs)) != 0)
      FormWordProducts(values, nextRow, w.eta, K, following);
    Trace(w, cumulative, traced);
    const unsigned topic =
        SearchRising(cumulative, Cumulated{cumulative[K - 1], negative == 0}, K, *draw++);
    if (topic == K) return false;
    PutBack(w, site, topic);
    if (!more) return true;
    stale = topic;
    fresh = WordProduct(values, nextRow, w.eta, topic);
    std::swap(products, following);
    site = next;
  }
}

#else

bool SweepWordsOnly(const WordsOnlySweep& w) {
  double* cumulative = w.values->work(0);
  const double* draw = w.draws;
  unsigned traced = 0;
  for (unsigned site = NextFree(w, 0); site < w.sites; site = NextFree(w, site + 1)) {
    TakeOut(w, site);
    TopicSteps steps;
    steps.values = w.values;
    steps.mean = false;
    steps.row = RowOf(w, site);
    steps.eta = w.eta;
    steps.cumulative = cumulative;
    const Cumulated summed = RunTopicSteps(steps, w.K);
    Trace(w, cumulative, traced);
    const unsigned topic = SearchRising(cumulative, summed, w.K, *draw++);
    if (topic == w.K) return false;
    PutBack(w, site, topic);
  }
  return true;
}

#endif

}  // namespace zel_kernels
