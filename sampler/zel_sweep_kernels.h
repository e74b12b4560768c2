// The inner loops of the Gibbs sweep, in faster forms that give the same
// bits as the plain ones: every per-topic sum adds the same values in the
// same order, every per-topic step is the same operation on the same
// operands, only several topics' independent chains run side by side. The
// plain forms sit beside them (Scatter*, the loops of zel_plain_sweep.cpp)
// and the tests compare the two bit for bit. Defined by kind in
// zel_affinity_sums.cpp, zel_topic_steps.cpp and zel_words_only_sweep.cpp.
#ifndef ZEL_SAMPLER_ZEL_SWEEP_KERNELS_H
#define ZEL_SAMPLER_ZEL_SWEEP_KERNELS_H

#include <cstddef>
#include <vector>

#include "../base/mex_host.h"

namespace zel_kernels {

// --- The affinity sums of one site ------------------------------------------

// The plain scatter over a dense column: sums[labels[j]] += column[j] for
// j = 0..n-1 in order.
void ScatterDense(const double* column, const unsigned* labels, unsigned n, double* sums);
// The same over the stored entries of a sparse column, the labels as they
// are or one byte each (ByteLabels).
void ScatterSparse(const double* values, const mwIndex* rows, unsigned stored,
                   const unsigned* labels, double* sums);
void ScatterSparse(const double* values, const mwIndex* rows, unsigned stored,
                   const unsigned char* labels, double* sums);

// Asks for the cache lines of the labels a later sparse column will read:
// its rows are scattered over the whole image. Only a hint.
void PrefetchLabels(const mwIndex* rows, unsigned stored, const unsigned* labels);

// The labels of an image of at most 256 topics, one byte each, kept
// current as labels change. A sparse sweep looks each stored entry's label
// up at a row anywhere in the image while the columns stream past; a
// quarter of the bytes stay in the nearer caches.
class ByteLabels {
 public:
  static bool Fit(unsigned topics) { return topics <= 256; }
  void Build(const std::vector<unsigned>& labels);
  void Set(unsigned site, unsigned topic) {
    bytes_[site] = static_cast<unsigned char>(topic);
  }
  const unsigned char* data() const { return bytes_.data(); }

 private:
  std::vector<unsigned char> bytes_;
};

// Every topic's sites in ascending order, kept current as labels change.
// Summing a column topic by topic along these lists adds, for each topic,
// the same values in the same order as the scatter does, but no topic's
// add chain waits on another's (nor, for labels in runs, on the previous
// store to the same sum), so several of them run at once.
class TopicSiteLists {
 public:
  // Lists the sites of each of `topics` topics; labels must be below it.
  void Build(const std::vector<unsigned>& labels, unsigned topics);
  // Site `site` leaves topic `from` for topic `to`.
  void Move(unsigned site, unsigned from, unsigned to);
  // sums[k] = +0.0 plus column[j] for each site j of topic k, ascending.
  void Sum(const double* column, double* sums) const;
  // The same sum for one topic.
  double SumTopic(const double* column, unsigned topic) const;
  const unsigned* Sites(unsigned topic) const {
    return sites_.data() + static_cast<size_t>(topic) * capacity_;
  }

 private:
  unsigned topics_ = 0;
  unsigned capacity_ = 0;  // room for every site in every topic's list
  std::vector<unsigned> sites_;
  std::vector<unsigned> sizes_;
};

// Whether a dense sweep sums along the topic lists: with many topics each
// chain is short, and the scatter's stores rarely wait on each other.
bool DenseSweepUsesTopicLists(unsigned topics);

// --- The per-topic steps of the conditional distribution --------------------

// The doubles of the per-topic steps that depend on nothing but a topic's
// counts, each the plain expression of its count: the count itself, the
// weight counts[k] + alpha[k], and with the word term the denominator
// totals[k] + etaSum. A sweep keeps them beside the counts, recomputing a
// topic's values whenever one of its counts changes, so that the steps
// read four topics' values at once instead of converting four counts each
// time. The arrays hold whole groups of four, the entries past K zero.
class TopicValues {
 public:
  // Every topic's values from the counts and, for the word term, the
  // totals (null without it).
  void Reset(const unsigned* counts, const double* alpha, const unsigned* totals,
             double etaSum, unsigned K);
  void SetCount(unsigned k, unsigned count) {
    counts_[k] = static_cast<double>(count);
    weights_[k] = static_cast<double>(count) + alpha_[k];
  }
  void SetTotal(unsigned k, unsigned total) {
    denominators_[k] = static_cast<double>(total) + etaSum_;
  }
  const double* counts() const { return counts_.data(); }
  const double* weights() const { return weights_.data(); }
  const double* denominators() const { return denominators_.data(); }
  // Work space of whole groups for a sweep's own use: parts 0, 1 and 2.
  double* work(unsigned part) { return work_.data() + part * (work_.size() / 3); }

 private:
  std::vector<double> counts_;
  std::vector<double> weights_;
  std::vector<double> denominators_;
  std::vector<double> work_;
  const double* alpha_ = nullptr;
  double etaSum_ = 0.0;
};

// cond[k] <- counts[k] > 0 ? cond[k] / counts[k] : 0, the counts those of
// `values`.
void MeanAffinities(double* cond, const TopicValues& values, unsigned K);

// The per-topic steps after the affinity sums (and after the Gaussian
// mixture, which stays outside), all in one pass over the topics; for each
// topic, in this order and each step rounded, with n, the weight and the
// denominator those of `values`:
//   start: cond <- factors[k], or 1 when there are no factors (the
//          visual-words-only build);
//   mean:  cond <- n > 0 ? cond / n : 0;
//   words: cond <- cond * ((row[k] + eta) / denominator), the quotient
//          formed first;
//   cumulative[k] <- weight * cond + cumulative[k - 1] (the product alone
//          for k = 0), in topic order.
// The cumulative values are left as they are summed, not divided by their
// total. cond and the weights are stored only where asked for: a sweep
// reads the cumulative values alone.
struct TopicSteps {
  const TopicValues* values;
  bool mean;                        // take the mean affinity first
  const double* factors = nullptr;  // null: every factor starts at 1
  const unsigned* row = nullptr;    // the word's table row; null: no word factor
  double eta = 0.0;
  double* cond = nullptr;     // null: not kept
  double* weights = nullptr;  // null: not kept
  double* cumulative;
};
struct Cumulated {
  double total;      // cumulative[K - 1]
  bool nonNegative;  // every product weight * cond is >= 0
};
Cumulated RunTopicSteps(const TopicSteps& steps, unsigned K);

// The last step of the conditional distribution: entries 0..K-2 divided by
// the total, the last set to exactly 1.
void Normalise(double* cumulative, unsigned K);

// The plain search over a normalised distribution: the smallest j with
// !(u > cumulative[j]); K when there is none.
unsigned SearchNormalised(const double* cumulative, unsigned K, double u);

// The topic the plain search would find once the cumulative values were
// normalised, found without normalising them. With a positive finite total
// and non-negative products the values rise with j, and the normalised
// value of entry j is below u exactly when the value itself is below
// u * total, give or take the roundings: an entry clearly below the bounds
// around u * total is below u once divided, one clearly above is not, so
// the first entry not clearly below is the topic when it is clearly above.
// Only an entry between the bounds (about one draw in 2^45) is divided and
// tested as the plain search tests it, and so are the values of any other
// distribution (negative products, a zero, tiny or infinite total), which
// are normalised and searched as they are. Returns K when there is no
// topic (an empty distribution).
unsigned SearchUnnormalised(double* cumulative, const Cumulated& summed, unsigned K,
                            double u);

// --- The visual-words-only sweep ---------------------------------------------

// One sweep of the visual-words-only build over an image: each free site in
// turn taken out of the counts, its cumulative values formed as
// RunTopicSteps forms them (every factor 1, the word factor, the weights),
// its topic searched with its draw as SearchUnnormalised searches it, and
// the site put back there. While one site's cumulative chain runs, the
// next free site is taken out and its products formed from the counts as
// they stand; once the first site is back, the next site's product for the
// topic it took is formed again: that is the one product its return
// changes (its count, total and, for the same word, table entry).
struct WordsOnlySweep {
  unsigned K = 0;
  unsigned sites = 0;
  const unsigned* prior =
      nullptr;                    // null: every site free; else free where prior[i] == K
  const double* draws = nullptr;  // one uniform per free site, in site order
  unsigned* labels = nullptr;
  unsigned* counts = nullptr;
  const unsigned* words = nullptr;
  unsigned* table = nullptr;  // the word-by-topic counts, `columns` to a row
  size_t columns = 0;
  unsigned* totals = nullptr;
  double eta = 0.0;
  TopicValues* values = nullptr;  // Reset from the counts, kept current
  // Where given, each free site's K cumulative values, site after site.
  double* trace = nullptr;
};
// False when a site found no topic (an empty distribution): the sweep
// stops there.
bool SweepWordsOnly(const WordsOnlySweep& sweep);

}  // namespace zel_kernels

#endif
