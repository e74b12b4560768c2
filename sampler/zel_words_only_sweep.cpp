// The sweep of the visual-words-only build, one pass over an image's sites
// with the per-topic steps and the search of zel_topic_steps.cpp, the next
// site's products formed while the current site's chain runs.
#include "zel_sweep_kernels.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "zel_sweep_kernels_internal.h"

namespace zel_kernels {

using namespace internal;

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
  std::memcpy(w.trace + static_cast<size_t>(traced) * w.K, cumulative,
              w.K * sizeof(double));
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
inline __m256d FourWordProducts(const TopicValues& values, const unsigned* row,
                                unsigned k, unsigned K, __m256d eta, __m128i& signs) {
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
void FormWordProducts(const TopicValues& values, const unsigned* row, double eta,
                      unsigned K, double* products) {
  const __m256d etas = _mm256_set1_pd(eta);
  __m128i signs = _mm_setzero_si128();
  for (unsigned k = 0; k < K; k += kLanes)
    _mm256_storeu_pd(products + k, FourWordProducts<RowCounts::kBelow2To31>(
                                       values, row, k, K, etas, signs));
  if (_mm_movemask_ps(_mm_castsi128_ps(signs)) == 0) return;
  for (unsigned k = 0; k < K; k += kLanes)
    _mm256_storeu_pd(products + k,
                     FourWordProducts<RowCounts::kAny>(values, row, k, K, etas, signs));
}

// The bits of the lanes below `used` of a group.
inline unsigned UsedLanes(unsigned used) {
  return used >= kLanes ? 0xF : (1u << used) - 1;
}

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
      const __m256d p =
          _mm256_blendv_pd(_mm256_loadu_pd(products + k), freshLanes, replaced);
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
