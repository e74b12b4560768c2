// What the sampler's own files share: the log line, the uniform draw and
// the steps of one site's resampling that both sweeps take. Inline: the
// sweeps call them once per site, and their loops keep them in place.
#ifndef ZEL_SAMPLER_ZEL_SAMPLER_INTERNAL_H
#define ZEL_SAMPLER_ZEL_SAMPLER_INTERNAL_H

#include <cstddef>
#include <ostream>

#include "../base/zel_log.h"
#include "zel_messages.h"
#include "zel_sampler.h"

namespace zel_sampler_internal {

// Each ends its line with std::endl so that the line is flushed at once.
inline void LogLine(const char* text) { flog << text << std::endl; }

// One accepted draw in [0, 1).
inline double DrawUniform(UniformSource& source) {
  double u = source();
  while (!(u < 1.0)) u = source();
  return u;
}

inline unsigned& WordTopicEntry(ZelSamplerType& s, unsigned word, unsigned topic) {
  table<unsigned int>& t = *s.wordTopicTable;
  return t.data[static_cast<size_t>(word) * t.columns + topic];
}

// The word-term check that precedes every resampling; the visual-words-only
// build cannot sample at all without words.
inline void CheckWordTermReady(const ZelSamplerType& s) {
#ifdef ZEL_VISUAL_WORDS_ONLY
  if (!s.useVisualWords) throw zel_messages::kNoWordsInLda;
#endif
  if (s.useVisualWords && !s.topicTablesReady) throw zel_messages::kTopicTablesNotReady;
}

// Takes site i out of the counts; labels[i] keeps the old topic, which the
// conditional distribution still reads.
inline void TakeSiteOut(ZelSamplerType& s, unsigned i) {
  const unsigned z = s.labels[i];
  --s.topicCounts[z];
  if (s.useVisualWords) {
    --WordTopicEntry(s, s.visualWords[i], z);
    --(*s.topicTotals)[z];
  }
}

inline void PutSiteBack(ZelSamplerType& s, unsigned i, unsigned topic) {
  s.labels[i] = topic;
  ++s.topicCounts[topic];
  if (s.useVisualWords) {
    ++WordTopicEntry(s, s.visualWords[i], topic);
    ++(*s.topicTotals)[topic];
  }
}

inline bool IsFree(const ZelSamplerType& s, unsigned i) {
  return !s.usePriorInformation || s.priorLabels[i] == s.nTopics;
}

#ifndef ZEL_VISUAL_WORDS_ONLY

inline void ApplyGaussianMixture(ZelSamplerType& s, unsigned i) {
  const ZelSamplerType::Vector& x = s.observations[i];
  for (unsigned k = 0; k < s.nTopics; ++k) {
    const double density = s.topicModels[k].Evaluate(x);
    const double lambda = s.lambda[k];
    const double affinityPart = (1.0 - lambda) * s.condValues[k];
    s.condValues[k] = lambda * density + affinityPart;
  }
}

#endif  // ZEL_VISUAL_WORDS_ONLY

}  // namespace zel_sampler_internal

#endif
