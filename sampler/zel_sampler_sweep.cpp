// The sweep and the conditional distribution in their faster exact form:
// the same labels, draws and values bit for bit as the plain form of
// zel_plain_sweep.cpp, from the kernels of zel_sweep_kernels.h. The two
// builds' sweeps differ only in how the per-topic likelihood factor is
// formed.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "zel_messages.h"
#include "zel_sampler.h"
#include "zel_sampler_internal.h"
#include "zel_sweep_kernels.h"

namespace {

using namespace zel_sampler_internal;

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
    return zel_kernels::ByteLabels::Fit(s.nTopics) ? SumForm::kByteLabels
                                                   : SumForm::kScatter;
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

// The stored entries of column i summed by the labels' topics. Labels of
// four bytes are asked for a later column ahead; labels of one byte stay
// in the nearer caches, where asking ahead would only add the loads of
// that column's rows to every site.
template <typename Label>
void ScatterSparseColumn(const ZelSamplerType& s, unsigned i, const Label* labels,
                         double* sums) {
  constexpr unsigned kSitesAhead = 2;
  if constexpr (sizeof(Label) > 1) {
    if (i + kSitesAhead < s.nSites)
      zel_kernels::PrefetchLabels(s.neighbourIndices[i + kSitesAhead],
                                  s.neighbourCounts[i + kSitesAhead], labels);
  }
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
zel_kernels::Cumulated ComputeUnnormalised(ZelSamplerType& s, unsigned i, SumForm form,
                                           bool keep) {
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
  if (s.useVisualWords && !s.topicTablesReady) throw zel_messages::kTopicTablesNotReady;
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
void ResampleSite(ZelSamplerType& s, unsigned i, SumForm form,
                  std::vector<double>* trace) {
  CheckWordTermReady(s);
  TakeSiteOut(s, i);
  UpdateTopicValues(s, s.labels[i]);
  const zel_kernels::Cumulated summed = ComputeUnnormalised(s, i, form, false);
  if (trace)
    trace->insert(trace->end(), s.cumulativeDist.begin(), s.cumulativeDist.end());
  const double u = DrawUniform(*s.uniformSource);
  const unsigned topic =
      zel_kernels::SearchUnnormalised(s.cumulativeDist.data(), summed, s.nTopics, u);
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

// --- Sweep ------------------------------------------------------------------

void ZelSamplerType::Run() { RunSweep(*this, nullptr); }

void ZelSamplerType::ComputeCondDist(unsigned site) {
  const SumForm form = ChooseSumForm(*this);
  BuildSumForm(*this, form);
  ResetTopicValues(*this);
  ComputeUnnormalised(*this, site, form, true);
  zel_kernels::Normalise(cumulativeDist.data(), nTopics);
}
