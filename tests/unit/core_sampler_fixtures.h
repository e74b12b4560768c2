// Small images and a set-up in the gateways' order, shared by the sampler
// tests of both builds.
#ifndef ZEL_TESTS_UNIT_CORE_SAMPLER_FIXTURES_H
#define ZEL_TESTS_UNIT_CORE_SAMPLER_FIXTURES_H

#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/standalone_mx_testing.h"
#include "sampler/zel_sampler.h"

namespace zel_test {

struct ArrayDeleter {
  void operator()(mxArray* array) const { mxDestroyArray(array); }
};
typedef std::unique_ptr<mxArray, ArrayDeleter> ArrayPtr;

// One image's inputs. Empty vectors mean "not given"; A is column-major.
struct ImageInputs {
  unsigned n = 0;
  std::vector<double> A;
  bool sparse = false;
  std::vector<double> alpha;
  std::vector<double> C;
  std::vector<double> si;
  std::vector<double> lambda;
  unsigned dimension = 0;  // columns of X
  std::vector<double> X;   // column-major, n x dimension
  std::vector<double> words;
  double V = 0;
  double eta = 0;
  unsigned seed = 5489;
};

// A sampler with the arrays it points into; the arrays live as long as it.
struct Image {
  ArrayPtr A;
  ArrayPtr X;
  ArrayPtr words;
  ZelSamplerType sampler;
};

inline mxArray* AffinityArray(const ImageInputs& in) {
  const mwSize n = in.n;
  return in.sparse ? zel_standalone::SparseFromDense(n, n, in.A)
                   : zel_standalone::DenseMatrix(n, n, in.A);
}

// The fixed Gaussian prior of the gateways' set-up.
inline void SetFixedPrior(ZelSamplerType& s) {
  const unsigned d = s.dimension;
  ZelSamplerType::Vector mean(d);
  ZelSamplerType::Matrix scale(d, d);
  for (unsigned r = 0; r < d; ++r) {
    mean(r) = 0.0;
    for (unsigned c = 0; c < d; ++c) scale(r, c) = r == c ? 0.01 : 0.0;
  }
  s.SetInvWishart(mean, 0.001, 9, scale);
}

// Everything `body` writes to the log (the standard error stream).
template <typename Body>
std::string LoggedLines(Body body) {
  std::ostringstream captured;
  std::streambuf* previous = std::cerr.rdbuf(captured.rdbuf());
  struct Restore {
    std::streambuf* previous;
    ~Restore() { std::cerr.rdbuf(previous); }
  } restore{previous};
  body();
  return captured.str();
}

// The setters in the order the gateways call them. Throws what they throw;
// returns the lines they wrote to the log.
inline std::string SetUpImage(Image& image, const ImageInputs& in) {
  return LoggedLines([&] {
    ZelSamplerType& s = image.sampler;
    s.SetSeed(in.seed);
    s.SetPriorHyperParameters(in.alpha.data(), static_cast<unsigned>(in.alpha.size()));
    image.A.reset(AffinityArray(in));
    s.SetAffinityMatrix(image.A.get());
    if (!in.X.empty())
      image.X.reset(zel_standalone::DenseMatrix(in.n, in.dimension, in.X));
    s.SetObservationVectors(image.X.get());
    SetFixedPrior(s);
    s.SetInitialState(in.C.data(), static_cast<unsigned>(in.C.size()));
    s.SetPriorInformation(in.si.data(), static_cast<unsigned>(in.si.size()));
    s.SetLambda(in.lambda.empty() ? nullptr : in.lambda.data());
    if (!in.words.empty()) image.words.reset(zel_standalone::Column(in.words));
    s.SetVisualWords(image.words.get());
    s.SetDictionarySize(in.V);
    s.SetEta(in.eta);
  });
}

// The word-by-topic table and totals of one call, shared by its images.
struct SharedTable {
  table<unsigned int> counts;
  std::vector<unsigned int> totals;
  SharedTable(unsigned V, unsigned K) : totals(K, 0u) {
    counts.rows = V;
    counts.columns = K;
    counts.data.assign(static_cast<size_t>(V) * K, 0u);
  }
  void Attach(ZelSamplerType& s) {
    s.SetTopicTables(&counts, &totals);
    s.FillTopicTables();
  }
  unsigned Sum() const {
    unsigned sum = 0;
    for (unsigned v : counts.data) sum += v;
    return sum;
  }
};

// Takes site i out of the counts as the sweep does before ComputeCondDist.
inline void TakeOut(ZelSamplerType& s, unsigned i) {
  const unsigned z = s.labels[i];
  --s.topicCounts[z];
  if (s.useVisualWords) {
    --s.wordTopicTable->data[s.visualWords[i] * s.wordTopicTable->columns + z];
    --(*s.topicTotals)[z];
  }
}

inline void PutBack(ZelSamplerType& s, unsigned i) {
  const unsigned z = s.labels[i];
  ++s.topicCounts[z];
  if (s.useVisualWords) {
    ++s.wordTopicTable->data[s.visualWords[i] * s.wordTopicTable->columns + z];
    ++(*s.topicTotals)[z];
  }
}

// Equal as bits: -0.0 differs from +0.0 and each NaN matches only itself.
inline bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Every site's conditional values, weights and cumulative distribution
// from the sampler's ComputeCondDist and from the plain form, compared bit
// for bit; each site is taken out of the counts and put back as the sweep
// does.
inline ::testing::AssertionResult SameConditionalsAtEverySite(ZelSamplerType& fast,
                                                              ZelSamplerType& plain) {
  for (unsigned i = 0; i < fast.nSites; ++i) {
    TakeOut(fast, i);
    TakeOut(plain, i);
    fast.ComputeCondDist(i);
    zel_plain::ComputeCondDist(plain, i);
    const bool same = SameBits(fast.condValues, plain.condValues) &&
                      SameBits(fast.topicWeights, plain.topicWeights) &&
                      SameBits(fast.cumulativeDist, plain.cumulativeDist);
    PutBack(fast, i);
    PutBack(plain, i);
    if (!same) return ::testing::AssertionFailure() << "site " << i << " differs";
  }
  return ::testing::AssertionSuccess();
}

// Runs `body` and returns the message text it threw, or "" when it threw
// nothing.
template <typename Body>
std::string ThrownText(Body body) {
  try {
    body();
  } catch (const char* text) {
    return text;
  }
  return "";
}

// A symmetric N x N affinity with a non-zero diagonal and zeros off a band
// pattern, so the sparse form stores only part of the matrix.
inline std::vector<double> BandedAffinity(unsigned n, unsigned seed) {
  std::vector<double> A(static_cast<size_t>(n) * n, 0.0);
  unsigned state = seed;
  auto next = [&state]() {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  };
  for (unsigned c = 0; c < n; ++c) {
    A[static_cast<size_t>(c) * n + c] = 0.25 + next();
    for (unsigned r = c + 1; r < n; ++r) {
      if ((r - c) % 3 == 0 || r - c > 5) continue;
      const double v = 0.1 + next();
      A[static_cast<size_t>(c) * n + r] = v;
      A[static_cast<size_t>(r) * n + c] = v;
    }
  }
  return A;
}

}  // namespace zel_test

#endif
