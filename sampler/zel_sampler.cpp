// The collapsed Gibbs sampler of one image: its random source, its set-up,
// the sweep and the log-likelihood. Compiled twice: the full model, and with
// ZEL_VISUAL_WORDS_ONLY the topic model over the visual words alone. The
// steps both builds share live in one helper each, so the two sweeps differ
// only in how the per-topic likelihood factor is formed.
#include "zel_sampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include <boost/math/special_functions/gamma.hpp>
#include <boost/random/uniform_int.hpp>
#include <boost/random/variate_generator.hpp>

#include "../distributions/ublas_utils.h"
#include "../base/zel_log.h"
#include "zel_messages.h"
#include "zel_sweep_kernels.h"

uint32_t LowBits32(double value) {
  return static_cast<uint32_t>(
      static_cast<uint64_t>(static_cast<int64_t>(value)));
}

namespace {

typedef boost::random::mt19937 Engine;

// Each ends its line with std::endl so that the line is flushed at once.
void LogLine(const char* text) { flog << text << std::endl; }

// --- Conversions of MATLAB doubles ------------------------------------------

// A 1-based label in 1..limit, truncated toward zero, as a 0-based index.
// The comparison is made on the truncated double, so that NaN and values
// outside the unsigned range are refused before any cast.
bool ToZeroBasedLabel(double value, unsigned limit, unsigned& index) {
  const double truncated = std::trunc(value);
  if (!(truncated >= 1.0 && truncated <= static_cast<double>(limit)))
    return false;
  index = static_cast<unsigned>(truncated) - 1u;
  return true;
}

// A 1-based word label as a 0-based word. A label that names no word (NaN,
// below 1 after truncation, beyond the 32-bit range) becomes UINT32_MAX,
// which no dictionary size can accept, so SetDictionarySize refuses it.
unsigned ToZeroBasedWord(double value) {
  const unsigned invalid = std::numeric_limits<unsigned>::max();
  const double truncated = std::trunc(value);
  if (!(truncated >= 1.0 && truncated <= 4294967296.0)) return invalid;
  return static_cast<unsigned>(static_cast<uint64_t>(truncated) - 1u);
}

// The dictionary size, truncated toward zero; values outside the unsigned
// range are clamped into it instead of being cast with undefined results.
unsigned ToDictionarySize(double value) {
  const double truncated = std::trunc(value);
  if (!(truncated > 0.0)) return 0u;
  if (truncated >= 4294967295.0) return std::numeric_limits<unsigned>::max();
  return static_cast<unsigned>(truncated);
}

// --- Random source ----------------------------------------------------------

// The uniform source is seeded from the primary engine, not copied from it:
// its state words are the first 624 outputs of a copy of the primary engine.
std::unique_ptr<UniformSource> MakeUniformSource(const Engine& primary) {
  Engine copy(primary);
  std::array<uint32_t, Engine::state_size> words;
  for (uint32_t& word : words) word = copy();
  std::unique_ptr<UniformSource> source(new UniformSource());
  auto first = words.begin();
  // Leaves the engine at the end of its state: its first output follows a
  // full regeneration of the words.
  source->engine.seed(first, words.end());
  const double span = static_cast<double>(Engine::max() - Engine::min());
  source->factor = 1.0 / (span + 1.0);
  return source;
}

// One accepted draw in [0, 1).
double DrawUniform(UniformSource& source) {
  double u = source();
  while (!(u < 1.0)) u = source();
  return u;
}

// --- Counts -----------------------------------------------------------------

void RecountTopics(ZelSamplerType& s) {
  std::fill(s.topicCounts.begin(), s.topicCounts.end(), 0u);
  for (unsigned label : s.labels) ++s.topicCounts[label];
}

unsigned& WordTopicEntry(ZelSamplerType& s, unsigned word, unsigned topic) {
  table<unsigned int>& t = *s.wordTopicTable;
  return t.data[static_cast<size_t>(word) * t.columns + topic];
}

// The word-term check that precedes every resampling; the visual-words-only
// build cannot sample at all without words.
void CheckWordTermReady(const ZelSamplerType& s) {
#ifdef ZEL_VISUAL_WORDS_ONLY
  if (!s.useVisualWords) throw zel_messages::kNoWordsInLda;
#endif
  if (s.useVisualWords && !s.topicTablesReady)
    throw zel_messages::kTopicTablesNotReady;
}

// Takes site i out of the counts; labels[i] keeps the old topic, which the
// conditional distribution still reads.
void TakeSiteOut(ZelSamplerType& s, unsigned i) {
  const unsigned z = s.labels[i];
  --s.topicCounts[z];
  if (s.useVisualWords) {
    --WordTopicEntry(s, s.visualWords[i], z);
    --(*s.topicTotals)[z];
  }
}

void PutSiteBack(ZelSamplerType& s, unsigned i, unsigned topic) {
  s.labels[i] = topic;
  ++s.topicCounts[topic];
  if (s.useVisualWords) {
    ++WordTopicEntry(s, s.visualWords[i], topic);
    ++(*s.topicTotals)[topic];
  }
}

// The smallest topic whose cumulative value is not below u. The test is
// !(u > c) so that a NaN entry (all products zero) stops the search there.
unsigned SearchTopic(const ZelSamplerType& s, double u) {
  const unsigned K = s.nTopics;
  unsigned j = 0;
  while (j < K && u > s.cumulativeDist[j]) ++j;
  if (j == K) throw zel_messages::kInvalidPosterior;
  return j;
}

bool IsFree(const ZelSamplerType& s, unsigned i) {
  return !s.usePriorInformation || s.priorLabels[i] == s.nTopics;
}

// --- Conditional distribution -----------------------------------------------

// Multiplies each topic's factor by (m_wk + eta) / (M_k + V eta), the
// quotient formed first, with site i already out of the table.
void ApplyWordFactor(ZelSamplerType& s, unsigned i) {
  const table<unsigned int>& t = *s.wordTopicTable;
  const std::vector<unsigned int>& totals = *s.topicTotals;
  const size_t row = static_cast<size_t>(s.visualWords[i]) * t.columns;
  for (unsigned k = 0; k < s.nTopics; ++k) {
    const double quotient = (t.data[row + k] + s.eta) / (totals[k] + s.etaSum);
    s.condValues[k] = s.condValues[k] * quotient;
  }
}

// Weights, cumulative sums and normalisation; the last entry is set to
// exactly 1 whatever the total, so a u below 1 always finds a topic unless
// an entry is NaN, which stops the search at once.
void AccumulateDistribution(ZelSamplerType& s) {
  const unsigned K = s.nTopics;
  for (unsigned k = 0; k < K; ++k)
    s.topicWeights[k] = s.topicCounts[k] + s.alpha[k];
  s.cumulativeDist[0] = s.topicWeights[0] * s.condValues[0];
  for (unsigned k = 1; k < K; ++k)
    s.cumulativeDist[k] =
        s.topicWeights[k] * s.condValues[k] + s.cumulativeDist[k - 1];
  const double total = s.cumulativeDist[K - 1];
  for (unsigned k = 0; k + 1 < K; ++k) s.cumulativeDist[k] /= total;
  s.cumulativeDist[K - 1] = 1.0;
}

#ifndef ZEL_VISUAL_WORDS_ONLY

// Adds column i of A into condValues by the current label of each row.
void SumAffinitiesByTopic(ZelSamplerType& s, unsigned i) {
  const double* values = s.affinityColumns[i];
  const unsigned* labels = s.labels.data();
  double* sums = s.condValues.data();
  if (s.sparseAffinity) {
    const mwIndex* rows = s.neighbourIndices[i];
    const unsigned stored = s.neighbourCounts[i];
    for (unsigned t = 0; t < stored; ++t) sums[labels[rows[t]]] += values[t];
  } else {
    const unsigned N = s.nSites;
    for (unsigned j = 0; j < N; ++j) sums[labels[j]] += values[j];
  }
}

void ApplyGaussianMixture(ZelSamplerType& s, unsigned i) {
  const ZelSamplerType::Vector& x = s.observations[i];
  for (unsigned k = 0; k < s.nTopics; ++k) {
    const double density = s.topicModels[k].Evaluate(x);
    const double lambda = s.lambda[k];
    const double affinityPart = (1.0 - lambda) * s.condValues[k];
    s.condValues[k] = lambda * density + affinityPart;
  }
}

// The sum of sparse column i of A over the rows labelled `topic`, the
// diagonal included when it is stored.
double SparseAffinityToTopic(const ZelSamplerType& s, unsigned i, unsigned topic) {
  const double* values = s.affinityColumns[i];
  const mwIndex* rows = s.neighbourIndices[i];
  const unsigned stored = s.neighbourCounts[i];
  double sum = 0.0;
  for (unsigned t = 0; t < stored; ++t)
    if (s.labels[rows[t]] == topic) sum += values[t];
  return sum;
}

double SiteTerm(const ZelSamplerType& s) {
  // A dense column's sum over the sites of one topic runs along that
  // topic's ascending list: the same additions, in the same order, as
  // testing every site's label.
  zel_kernels::TopicSiteLists lists;
  if (!s.sparseAffinity) lists.Build(s.labels, s.nTopics);
  double total = 0.0;
  for (unsigned i = 0; i < s.nSites; ++i) {
    const unsigned z = s.labels[i];
    const unsigned count = s.topicCounts[z];
    const double sum = s.sparseAffinity ? SparseAffinityToTopic(s, i, z)
                                        : lists.SumTopic(s.affinityColumns[i], z);
    double a = count > 0 ? sum / count : 1e-300;
    if (s.useParametricTerm) {
      const double lambda = s.lambda[z];
      const double density = s.topicModels[z].Evaluate(s.observations[i]);
      const double affinityPart = (1.0 - lambda) * a;
      a = lambda * density + affinityPart;
    }
    total += std::log(a);
  }
  return total;
}

#endif  // ZEL_VISUAL_WORDS_ONLY

// The Dirichlet-multinomial term of the topic counts.
double LabelTerm(const ZelSamplerType& s) {
  using boost::math::lgamma;
  const double alphaSum = s.alphaSum;
  const double sitesPlusAlpha = s.nSites + alphaSum;
  double term = lgamma(alphaSum) - lgamma(sitesPlusAlpha);
  // The topics' pseudo-counts are mostly one value: its lgamma is taken
  // once for a run of equal ones.
  double lastAlpha = 0.0, lastAlphaLgamma = 0.0;
  bool known = false;
  for (unsigned k = 0; k < s.nTopics; ++k) {
    const double countPlusAlpha = s.topicCounts[k] + s.alpha[k];
    const double countTerm = lgamma(countPlusAlpha);
    if (!known || std::memcmp(&lastAlpha, &s.alpha[k], sizeof lastAlpha) != 0) {
      lastAlpha = s.alpha[k];
      lastAlphaLgamma = lgamma(lastAlpha);
      known = true;
    }
    const double difference = countTerm - lastAlphaLgamma;
    term += difference;
  }
  return term;
}

// --- The sweep in its faster exact form ---------------------------------------

// How a sweep forms the affinity sums of a site: the plain scatter, along
// the topic lists (dense), or over labels one byte each (sparse).
enum class SumForm { kScatter, kTopicLists, kByteLabels };

SumForm ChooseSumForm(const ZelSamplerType& s) {
#ifdef ZEL_VISUAL_WORDS_ONLY
  (void)s;
  return SumForm::kScatter;
#else
  if (s.sparseAffinity)
    return zel_kernels::ByteLabels::Fit(s.nTopics) ? SumForm::kByteLabels : SumForm::kScatter;
  return zel_kernels::DenseSweepUsesTopicLists(s.nTopics) ? SumForm::kTopicLists
                                                          : SumForm::kScatter;
#endif
}

// What the chosen form keeps beside the labels, built from them.
void BuildSumForm(ZelSamplerType& s, SumForm form) {
  if (form == SumForm::kTopicLists) s.topicSites.Build(s.labels, s.nTopics);
  if (form == SumForm::kByteLabels) s.byteLabels.Build(s.labels);
}

#ifndef ZEL_VISUAL_WORDS_ONLY

// The stored entries of column i summed by the labels' topics, the labels
// of a later column asked for meanwhile.
template <typename Label>
void ScatterSparseColumn(const ZelSamplerType& s, unsigned i, const Label* labels,
                         double* sums) {
  constexpr unsigned kSitesAhead = 2;
  if (i + kSitesAhead < s.nSites)
    zel_kernels::PrefetchLabels(s.neighbourIndices[i + kSitesAhead],
                                s.neighbourCounts[i + kSitesAhead], labels);
  zel_kernels::ScatterSparse(s.affinityColumns[i], s.neighbourIndices[i],
                             s.neighbourCounts[i], labels, sums);
}

void SumAffinities(ZelSamplerType& s, unsigned i, SumForm form, double* sums) {
  if (form == SumForm::kTopicLists) {
    s.topicSites.Sum(s.affinityColumns[i], sums);
    return;
  }
  std::fill(sums, sums + s.nTopics, 0.0);
  if (form == SumForm::kByteLabels)
    ScatterSparseColumn(s, i, s.byteLabels.data(), sums);
  else if (s.sparseAffinity)
    ScatterSparseColumn(s, i, s.labels.data(), sums);
  else
    zel_kernels::ScatterDense(s.affinityColumns[i], s.labels.data(), s.nSites, sums);
}

#endif

// The conditional distribution of site i up to its cumulative values, not
// yet divided by their total: the plain steps, each per-topic loop in one
// pass over the topics. The factors and weights are stored only when
// `keep` asks for them; the cumulative values always are.
zel_kernels::Cumulated ComputeUnnormalised(ZelSamplerType& s, unsigned i,
                                           SumForm form, bool keep) {
  const unsigned K = s.nTopics;
  double* cond = s.condValues.data();
  zel_kernels::TopicSteps steps;
#ifndef ZEL_VISUAL_WORDS_ONLY
  SumAffinities(s, i, form, cond);
  cond[s.labels[i]] -= s.diagonalAffinities[i];
  steps.mean = !s.useParametricTerm;
  if (s.useParametricTerm) {
    zel_kernels::MeanAffinities(cond, s.topicValues, K);
    ApplyGaussianMixture(s, i);
  }
  if (s.useVisualWords && !s.topicTablesReady)
    throw zel_messages::kTopicTablesNotReady;
  steps.factors = cond;
#else
  (void)form;
  CheckWordTermReady(s);
  steps.mean = false;
  steps.factors = nullptr;  // every factor starts at 1
#endif
  steps.values = &s.topicValues;
  if (keep) {
    steps.cond = cond;
    steps.weights = s.topicWeights.data();
  }
  steps.cumulative = s.cumulativeDist.data();
  if (s.useVisualWords) {
    const table<unsigned int>& t = *s.wordTopicTable;
    steps.row = t.data.data() + static_cast<size_t>(s.visualWords[i]) * t.columns;
    steps.eta = s.eta;
  }
  return zel_kernels::RunTopicSteps(steps, K);
}

// The per-topic doubles from the counts as they stand.
void ResetTopicValues(ZelSamplerType& s) {
  const unsigned* totals =
      s.useVisualWords && s.topicTotals ? s.topicTotals->data() : nullptr;
  s.topicValues.Reset(s.topicCounts.data(), s.alpha.data(), totals, s.etaSum, s.nTopics);
}

#ifndef ZEL_VISUAL_WORDS_ONLY

// The per-topic doubles of a topic whose counts have just changed.
void UpdateTopicValues(ZelSamplerType& s, unsigned topic) {
  s.topicValues.SetCount(topic, s.topicCounts[topic]);
  if (s.useVisualWords) s.topicValues.SetTotal(topic, (*s.topicTotals)[topic]);
}

// One resampling step. The search finds the topic the plain search finds
// in the normalised distribution without dividing every entry, so after a
// sweep cumulativeDist may hold the last site's values before division,
// and condValues and topicWeights are not kept at all.
void ResampleSite(ZelSamplerType& s, unsigned i, SumForm form, std::vector<double>* trace) {
  CheckWordTermReady(s);
  TakeSiteOut(s, i);
  UpdateTopicValues(s, s.labels[i]);
  const zel_kernels::Cumulated summed = ComputeUnnormalised(s, i, form, false);
  if (trace) trace->insert(trace->end(), s.cumulativeDist.begin(), s.cumulativeDist.end());
  const double u = DrawUniform(*s.uniformSource);
  const unsigned topic = zel_kernels::SearchUnnormalised(
      s.cumulativeDist.data(), summed, s.nTopics, u);
  if (topic == s.nTopics) throw zel_messages::kInvalidPosterior;
  if (topic != s.labels[i]) {
    if (form == SumForm::kTopicLists) s.topicSites.Move(i, s.labels[i], topic);
    if (form == SumForm::kByteLabels) s.byteLabels.Set(i, topic);
  }
  PutSiteBack(s, i, topic);
  UpdateTopicValues(s, topic);
}

#else

// The visual-words-only sweep: every free site's uniform drawn first, in
// site order (the stream the plain sweep draws from site to site), then
// the sites through SweepWordsOnly.
void SweepWordsOnly(ZelSamplerType& s, std::vector<double>* trace) {
  unsigned free = 0;
  for (unsigned i = 0; i < s.nSites; ++i) free += IsFree(s, i);
  if (free == 0) return;
  // The plain sweep checks before its first site changes any count.
  CheckWordTermReady(s);
  s.sweepDraws.resize(free);
  for (double& u : s.sweepDraws) u = DrawUniform(*s.uniformSource);
  ResetTopicValues(s);
  zel_kernels::WordsOnlySweep sweep;
  sweep.K = s.nTopics;
  sweep.sites = s.nSites;
  sweep.prior = s.usePriorInformation ? s.priorLabels.data() : nullptr;
  sweep.draws = s.sweepDraws.data();
  sweep.labels = s.labels.data();
  sweep.counts = s.topicCounts.data();
  sweep.words = s.visualWords.data();
  sweep.table = s.wordTopicTable->data.data();
  sweep.columns = s.wordTopicTable->columns;
  sweep.totals = s.topicTotals->data();
  sweep.eta = s.eta;
  sweep.values = &s.topicValues;
  if (trace) {
    const size_t at = trace->size();
    trace->resize(at + static_cast<size_t>(free) * s.nTopics);
    sweep.trace = trace->data() + at;
  }
  if (!zel_kernels::SweepWordsOnly(sweep)) throw zel_messages::kInvalidPosterior;
}

#endif

void RunSweep(ZelSamplerType& s, std::vector<double>* trace) {
#ifdef ZEL_VISUAL_WORDS_ONLY
  SweepWordsOnly(s, trace);
#else
  const SumForm form = ChooseSumForm(s);
  BuildSumForm(s, form);
  ResetTopicValues(s);
  for (unsigned i = 0; i < s.nSites; ++i)
    if (IsFree(s, i)) ResampleSite(s, i, form, trace);
#endif
  if (s.useParametricTerm) s.SetParametricTerm();
}

}  // namespace

void RunTraced(ZelSamplerType& s, std::vector<double>& trace) { RunSweep(s, &trace); }

// --- The sweep in its plain form ----------------------------------------------

namespace zel_plain {

namespace {

// The cumulative values of the conditional just computed, before their
// division by the total.
void AppendUnnormalised(const ZelSamplerType& s, std::vector<double>& trace) {
  double sum = s.topicWeights[0] * s.condValues[0];
  trace.push_back(sum);
  for (unsigned k = 1; k < s.nTopics; ++k) {
    sum = s.topicWeights[k] * s.condValues[k] + sum;
    trace.push_back(sum);
  }
}

void ResampleSite(ZelSamplerType& s, unsigned i, std::vector<double>* trace) {
  CheckWordTermReady(s);
  TakeSiteOut(s, i);
  ComputeCondDist(s, i);
  if (trace) AppendUnnormalised(s, *trace);
  const double u = DrawUniform(*s.uniformSource);
  PutSiteBack(s, i, SearchTopic(s, u));
}

void RunSweep(ZelSamplerType& s, std::vector<double>* trace) {
  for (unsigned i = 0; i < s.nSites; ++i)
    if (IsFree(s, i)) ResampleSite(s, i, trace);
  if (s.useParametricTerm) s.SetParametricTerm();
}

}  // namespace

void Run(ZelSamplerType& s) { RunSweep(s, nullptr); }

void RunTraced(ZelSamplerType& s, std::vector<double>& trace) { RunSweep(s, &trace); }

#ifndef ZEL_VISUAL_WORDS_ONLY

void ComputeCondDist(ZelSamplerType& s, unsigned site) {
  const unsigned z = s.labels[site];
  std::fill(s.condValues.begin(), s.condValues.end(), 0.0);
  SumAffinitiesByTopic(s, site);
  s.condValues[z] -= s.diagonalAffinities[site];
  for (unsigned k = 0; k < s.nTopics; ++k)
    s.condValues[k] =
        s.topicCounts[k] > 0 ? s.condValues[k] / s.topicCounts[k] : 0.0;
  if (s.useParametricTerm) ApplyGaussianMixture(s, site);
  if (s.useVisualWords) {
    if (!s.topicTablesReady) throw zel_messages::kTopicTablesNotReady;
    ApplyWordFactor(s, site);
  }
  AccumulateDistribution(s);
}

#else

void ComputeCondDist(ZelSamplerType& s, unsigned site) {
  CheckWordTermReady(s);
  std::fill(s.condValues.begin(), s.condValues.end(), 1.0);
  ApplyWordFactor(s, site);
  AccumulateDistribution(s);
}

#endif

}  // namespace zel_plain

// --- Construction -----------------------------------------------------------

ZelSamplerType::ZelSamplerType()
    : nSites(0),
      nTopics(0),
      dimension(5),
      dictionarySize(0),
      wordTopicTable(nullptr),
      topicTotals(nullptr),
      sparseAffinity(false),
      useParametricTerm(false),
      usePriorInformation(false),
      useVisualWords(false),
      topicTablesReady(false),
      hasObservations(false) {}

ZelSamplerType::~ZelSamplerType() = default;

// --- Random source ----------------------------------------------------------

void ZelSamplerType::SetSeed(unsigned newSeed) {
  seed = newSeed;
  if (randomEngine)
    randomEngine->seed(newSeed);
  else
    randomEngine.reset(new Engine(newSeed));
  uniformSource.reset();
  uniformSource = MakeUniformSource(*randomEngine);
}

// --- State and label prior --------------------------------------------------

void ZelSamplerType::SetPriorHyperParameters(const double* values,
                                             unsigned count) {
  // Sizing, the random labels and the sweep all need a topic.
  if (count == 0) throw zel_messages::kNoTopics;
  nTopics = count;
  alpha.resize(count);
  topicCounts.resize(count);
  cumulativeDist.resize(count);
  condValues.resize(count);
  topicWeights.resize(count);
  alphaSum = 0.0;
  for (unsigned k = 0; k < count; ++k)
    if (values[k] < 0) throw zel_messages::kNegativeAlpha;
  long double sum = 0.0L;
  for (unsigned k = 0; k < count; ++k) {
    alpha[k] = values[k];
    sum += values[k];
  }
  alphaSum = static_cast<double>(sum);
}

void ZelSamplerType::SetAffinityMatrix(const mxArray* A) {
  nSites = static_cast<unsigned>(mxGetN(A));
  affinityColumns.resize(nSites);
  const double* pr = mxGetPr(A);
  if (mxIsSparse(A)) {
    const mwIndex* jc = mxGetJc(A);
    const mwIndex* ir = mxGetIr(A);
    neighbourCounts.resize(nSites);
    neighbourIndices.resize(nSites);
    for (unsigned i = 0; i < nSites; ++i) {
      affinityColumns[i] = pr + jc[i];
      neighbourIndices[i] = ir + jc[i];
      neighbourCounts[i] = static_cast<unsigned>(jc[i + 1] - jc[i]);
    }
    sparseAffinity = true;
  } else {
    for (unsigned i = 0; i < nSites; ++i)
      affinityColumns[i] = pr + static_cast<size_t>(nSites) * i;
    sparseAffinity = false;
  }
  SetDiagonalAffinities();
}

void ZelSamplerType::SetDiagonalAffinities() {
  diagonalAffinities.assign(nSites, 0.0);
  for (unsigned i = 0; i < nSites; ++i) {
    if (!sparseAffinity) {
      diagonalAffinities[i] = affinityColumns[i][i];
      continue;
    }
    for (unsigned t = 0; t < neighbourCounts[i]; ++t)
      if (neighbourIndices[i][t] == static_cast<mwIndex>(i))
        diagonalAffinities[i] = affinityColumns[i][t];
  }
}

void ZelSamplerType::SetInitialState(const double* values, unsigned count) {
  labels.resize(nSites);
  if (count != 0) {
    for (unsigned i = 0; i < nSites; ++i)
      if (!ToZeroBasedLabel(values[i], nTopics, labels[i]))
        throw zel_messages::kInvalidLabelC;
  } else {
    // The generator holds a copy of the engine, so randomEngine does not
    // advance and the same seed gives the same labels again.
    boost::variate_generator<boost::mt19937, boost::uniform_int<unsigned int>>
        draw(*randomEngine, boost::uniform_int<unsigned int>(0, nTopics - 1));
    for (unsigned i = 0; i < nSites; ++i) labels[i] = draw();
  }
  RecountTopics(*this);
}

void ZelSamplerType::SetPriorInformation(const double* values, unsigned count) {
  if (count == 0) return;
  priorLabels.assign(nSites, nTopics);
  for (unsigned i = 0; i < nSites; ++i) {
    if (!(values[i] > 0)) continue;  // free site, NaN included
    unsigned topic;
    if (!ToZeroBasedLabel(values[i], nTopics, topic))
      throw zel_messages::kInvalidLabelsPI;
    priorLabels[i] = topic;
    labels[i] = topic;
  }
  RecountTopics(*this);
  usePriorInformation = true;
}

// --- Gaussian term ----------------------------------------------------------

void ZelSamplerType::SetObservationVectors(const mxArray* X) {
  if (X == nullptr || mxGetM(X) * mxGetN(X) == 0) {
    LogLine(zel_messages::kLogNoObservations);
    return;
  }
  const size_t rows = mxGetM(X);
  const size_t columns = mxGetN(X);
  const double* data = mxGetPr(X);
  // Every value is checked before any is stored: a refused X leaves the
  // sampler without observations.
  for (size_t t = 0; t < rows * columns; ++t)
    if (!std::isfinite(data[t])) throw zel_messages::kNonFiniteObservation;
  dimension = static_cast<unsigned>(columns);
  observations.resize(nSites);
  for (unsigned s = 0; s < nSites; ++s) {
    observations[s].resize(dimension);
    for (unsigned j = 0; j < dimension; ++j)
      observations[s](j) = data[static_cast<size_t>(j) * rows + s];
  }
  hasObservations = true;
}

void ZelSamplerType::SetInvWishart(const Vector& priorMean, double priorKappa,
                                   unsigned priorNu, const Matrix& scale) {
  mu0 = priorMean;
  kappa0 = priorKappa;
  nu = priorNu;
  scaleMatrix = scale;
  if (kappa0 <= 0) throw zel_messages_gaussian::kNonPositivePrecision;
  if (nu == 0) throw zel_messages_gaussian::kInvalidDegreesOfFreedom;
  if (boost::numeric::ublas_utils::determinant(scaleMatrix) <= 0)
    throw zel_messages::kInvalidScaleMatrix;
  topicModels.resize(nTopics);
  for (GaussianDist& model : topicModels)
    model.SetInvWishart(mu0, kappa0, nu, scaleMatrix);
}

void ZelSamplerType::SetLambda(const double* weights) {
  lambda.resize(nTopics);
  useParametricTerm = false;
  if (weights == nullptr) return;
  std::copy(weights, weights + nTopics, lambda.begin());
  if (nTopics == 0) {
    LogLine(zel_messages::kLogNotUsingParametricTerm);
    return;
  }
  // Each rule looks at every weight before the next rule is tried.
  for (double w : lambda)
    if (w < 0) throw zel_messages::kNegativeLambda;
  for (double w : lambda)
    if (w > 1 || std::isnan(w)) throw zel_messages::kLambdaAboveOne;
  for (double w : lambda)
    if (w > 0) useParametricTerm = true;
  if (!useParametricTerm) {
    LogLine(zel_messages::kLogNotUsingParametricTerm);
    return;
  }
  if (!hasObservations) throw zel_messages::kNoObservationsForTerm;
  LogLine(zel_messages::kLogUsingParametricTerm);
  SetParametricTerm();
}

void ZelSamplerType::SetParametricTerm() {
  if (!hasObservations) throw zel_messages::kTermWithoutObservations;
  topicModels.resize(nTopics);
  for (GaussianDist& model : topicModels)
    model.SetInvWishart(mu0, kappa0, nu, scaleMatrix);
  std::vector<bool> inTopic(nSites, false);
  for (unsigned k = 0; k < nTopics; ++k) {
    for (unsigned i = 0; i < nSites; ++i) inTopic[i] = labels[i] == k;
    topicModels[k].Init(observations, inTopic);
  }
}

// --- Visual-word term -------------------------------------------------------

void ZelSamplerType::SetVisualWords(const mxArray* words) {
  visualWords.clear();
  if (words == nullptr || mxGetM(words) * mxGetN(words) == 0) return;
  useVisualWords = true;
  visualWords.resize(nSites);
  const double* data = mxGetPr(words);
  for (unsigned i = 0; i < nSites; ++i) {
#ifdef ZEL_VISUAL_WORDS_ONLY
    // This build lets NaN through; it becomes an invalid word.
    if (data[i] <= 0) throw zel_messages::kNonPositiveWord;
#else
    if (!(data[i] > 0)) throw zel_messages::kNonPositiveWord;
#endif
    visualWords[i] = ToZeroBasedWord(data[i]);
  }
}

void ZelSamplerType::SetDictionarySize(double value) {
  dictionarySize = ToDictionarySize(value);
  if (!useVisualWords) {
    if (dictionarySize != 0) LogLine(zel_messages::kWarnDictionarySize);
    return;
  }
  for (unsigned word : visualWords)
    if (word >= dictionarySize) throw zel_messages::kWordNotInDictionary;
}

void ZelSamplerType::SetEta(double value) {
  if (!useVisualWords && value > 0) LogLine(zel_messages::kWarnTopicPrior);
  eta = value;
  etaSum = dictionarySize * value;
}

void ZelSamplerType::SetTopicTables(table<unsigned int>* sharedTable,
                                    std::vector<unsigned int>* totals) {
  wordTopicTable = sharedTable;
  topicTotals = totals;
}

void ZelSamplerType::FillTopicTables() {
  for (unsigned i = 0; i < nSites; ++i) {
    ++WordTopicEntry(*this, visualWords[i], labels[i]);
    ++(*topicTotals)[labels[i]];
  }
  topicTablesReady = true;
}

// --- Sweep ------------------------------------------------------------------

void ZelSamplerType::Run() { RunSweep(*this, nullptr); }

void ZelSamplerType::ComputeCondDist(unsigned site) {
  const SumForm form = ChooseSumForm(*this);
  BuildSumForm(*this, form);
  ResetTopicValues(*this);
  ComputeUnnormalised(*this, site, form, true);
  zel_kernels::Normalise(cumulativeDist.data(), nTopics);
}

#ifndef ZEL_VISUAL_WORDS_ONLY

double ZelSamplerType::ComputeLogLikelihood() const {
  const double labelTerm = LabelTerm(*this);
  return labelTerm + SiteTerm(*this);
}

#else  // ZEL_VISUAL_WORDS_ONLY

double ZelSamplerType::ComputeLogLikelihood() const { return LabelTerm(*this); }

#endif  // ZEL_VISUAL_WORDS_ONLY
