// What the kernels' own files share: the four-lane forms of the per-topic
// steps and the search over the unnormalised cumulative values, which both
// the topic steps and the visual-words-only sweep run in their loops. Inline,
// so that those loops keep them in place.
#ifndef ZEL_SAMPLER_ZEL_SWEEP_KERNELS_INTERNAL_H
#define ZEL_SAMPLER_ZEL_SWEEP_KERNELS_INTERNAL_H

#include <cmath>

#ifdef __AVX2__
#include <immintrin.h>
#endif

#include "zel_sweep_kernels.h"

namespace zel_kernels {
namespace internal {

// Four lanes at a time where the machine has AVX2, the topics left over
// after the groups of four through the same lanes. Each lane computes
// exactly what the one-by-one loop computes for its topic.
#ifdef __AVX2__

constexpr unsigned kLanes = 4;

// Four unsigned counts as doubles, exactly: converted as signed 32-bit
// values, then 2^32 added where the sign bit was set (+0.0 elsewhere, which
// changes no non-negative value).
inline __m256d ExactCountLanes(__m128i raw) {
  const __m256d asSigned = _mm256_cvtepi32_pd(raw);
  const __m256d wrapped =
      _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_srai_epi32(raw, 31)));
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
  return _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int>(used)),
                         _mm_setr_epi32(0, 1, 2, 3));
}
inline __m256i LaneMask64(unsigned used) {
  return _mm256_cvtepi32_epi64(LaneMask32(used));
}

#else

constexpr unsigned kLanes = 1;

#endif

#ifdef __AVX2__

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
        _mm256_div_pd(cond, _mm256_blendv_pd(_mm256_set1_pd(1.0), in.n, populated)),
        populated);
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
  return 0xF & ~static_cast<unsigned>(_mm256_movemask_pd(
                   _mm256_cmp_pd(product, _mm256_setzero_pd(), _CMP_GE_OQ)));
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

#endif

// --- The search over the unnormalised values -----------------------------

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
    count.below += static_cast<unsigned>(__builtin_popcount(static_cast<unsigned>(
        _mm256_movemask_pd(_mm256_cmp_pd(four, belows, _CMP_LT_OQ)))));
    count.above += static_cast<unsigned>(__builtin_popcount(static_cast<unsigned>(
        _mm256_movemask_pd(_mm256_cmp_pd(four, aboves, _CMP_LT_OQ)))));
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

}  // namespace internal
}  // namespace zel_kernels

#endif
