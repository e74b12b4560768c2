// The per-topic steps of the conditional distribution, the normalisation
// and the search. Every loop here is either a chain kept in its plain order
// or a loop of independent per-topic steps written without branches, so
// that the compiler may run several topics in one vector register (every
// lane does the plain operation on the plain operands; -ffp-contract=off
// keeps each product and sum rounded on its own).
#include "zel_sweep_kernels.h"

#include <cmath>
#include <cstddef>

#include "zel_sweep_kernels_internal.h"

namespace zel_kernels {

using namespace internal;

namespace {

// Rounds a topic count up to whole groups of four.
inline size_t GroupedSize(unsigned K) { return (static_cast<size_t>(K) + 3) / 4 * 4; }

}  // namespace

void TopicValues::Reset(const unsigned* counts, const double* alpha,
                        const unsigned* totals, double etaSum, unsigned K) {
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
    in.row = words ? _mm_maskload_epi32(reinterpret_cast<const int*>(row + k),
                                        LaneMask32(left))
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
    _mm256_storeu_pd(cumulative + k,
                     _mm256_div_pd(_mm256_loadu_pd(cumulative + k), totals));
#endif
  for (; k + 1 < K; ++k) cumulative[k] = cumulative[k] / total;
  cumulative[K - 1] = 1.0;
}

unsigned SearchNormalised(const double* cumulative, unsigned K, double u) {
  unsigned j = 0;
  while (j < K && u > cumulative[j]) ++j;
  return j;
}

unsigned SearchUnnormalised(double* cumulative, const Cumulated& summed, unsigned K,
                            double u) {
  return SearchRising(cumulative, summed, K, u);
}

}  // namespace zel_kernels
