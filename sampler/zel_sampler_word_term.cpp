// The sampler's visual-word term: the sites' words, the dictionary, the
// topic prior eta and the word-by-topic tables, which the images of a call
// may share.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "zel_messages.h"
#include "zel_sampler.h"
#include "zel_sampler_internal.h"

using zel_sampler_internal::LogLine;
using zel_sampler_internal::WordTopicEntry;

namespace {

// --- Conversions of MATLAB doubles ------------------------------------------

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

}  // namespace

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
