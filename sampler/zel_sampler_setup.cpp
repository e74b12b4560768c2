// The per-image gateway functions: the argument check of one image's inputs
// and the set-up of one sampler from them. Both gateways call them, the
// multi-image one once per image with that image's argument list, so nothing
// here may assume a single image or keep state between calls.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <ostream>

#include <boost/numeric/ublas/matrix.hpp>
#include <boost/numeric/ublas/vector.hpp>

#include "../base/zel_log.h"
#include "zel_messages.h"
#include "zel_sampler.h"

namespace {

namespace msg = zel_messages;

// The Gaussian prior the caller cannot choose: mean 0, a weak precision
// scale and a small isotropic scale matrix, whatever the dimension.
constexpr double kPriorKappa0 = 0.001;
constexpr unsigned kPriorNu = 9;
constexpr double kPriorScale = 0.01;

// Seeds and sweep counts go through a 64-bit integer; a double outside
// [-2^63, 2^63) has no such integer.
constexpr double kInt64Low = -9223372036854775808.0;
constexpr double kInt64High = 9223372036854775808.0;
constexpr double kTwoTo32 = 4294967296.0;

void Refuse(bool violated, const char* message) {
  if (violated) mexErrMsgTxt(message);
}

// `format` with the name of the input at `position`. The text lives in a
// buffer of the thread's own: mexErrMsgTxt does not return, so nothing that
// needs releasing may hold it.
void RefuseInput(bool violated, const char* format, int position) {
  if (!violated) return;
  thread_local std::array<char, 160> text;
  std::snprintf(text.data(), text.size(), format, msg::kInputNames[position]);
  mexErrMsgTxt(text.data());
}

size_t Rows(const mxArray* array) { return mxGetM(array); }
size_t Columns(const mxArray* array) { return mxGetN(array); }
size_t Elements(const mxArray* array) { return mxGetNumberOfElements(array); }

bool IsMatrixNotVector(const mxArray* array) {
  return Rows(array) > 1 && Columns(array) > 1;
}

bool IsZeroByZero(const mxArray* array) {
  return Rows(array) == 0 && Columns(array) == 0;
}

// C and si: one value per site in a single column, or not given at all.
bool IsSiteColumnOrAbsent(const mxArray* array, size_t nSites) {
  return IsZeroByZero(array) || (Rows(array) == nSites && Columns(array) == 1);
}

void CheckClasses(int nrhs, const mxArray* prhs[]) {
  for (int i = 0; i < nrhs; ++i)
    Refuse(mxGetClassID(prhs[i]) != mxDOUBLE_CLASS, msg::kNotDouble);
}

void CheckInputCount(int nrhs) {
  Refuse(nrhs < 4 || nrhs > kInputCountMax, msg::kWrongInputCount);
}

// The checks below and the setters read the real part of each input as a
// matrix of its first dimension by all the others: a complex input would
// lose its imaginary part, an N-d one would pass for a matrix it is not.
void RefuseComplexAndNdInputs(int nrhs, const mxArray* prhs[]) {
  for (int i = 0; i < nrhs; ++i) {
    RefuseInput(mxIsComplex(prhs[i]), msg::kComplexInput, i);
    RefuseInput(mxGetNumberOfDimensions(prhs[i]) > 2, msg::kNdInput, i);
  }
}

void CheckModelShapes(const mxArray* prhs[]) {
  const mxArray* A = prhs[kInputA];
  const mxArray* X = prhs[kInputX];
  const mxArray* alpha = prhs[kInputAlpha];
  Refuse(Rows(A) != Columns(A), msg::kANotSquare);
  Refuse(Rows(X) != Columns(A) && Rows(X) != 0, msg::kXRows);
  Refuse(IsMatrixNotVector(alpha) || (Rows(alpha) == 1 && Columns(alpha) == 1),
         msg::kAlphaNotVector);
  Refuse(IsMatrixNotVector(prhs[kInputNI]), msg::kNINotVector);
}

void CheckOptionalShapes(int nrhs, const mxArray* prhs[]) {
  const size_t nSites = Rows(prhs[kInputA]);
  if (nrhs > kInputC) Refuse(!IsSiteColumnOrAbsent(prhs[kInputC], nSites), msg::kCSize);
  if (nrhs > kInputSi)
    Refuse(!IsSiteColumnOrAbsent(prhs[kInputSi], nSites), msg::kSiSize);
  if (nrhs > kInputLambda)
    Refuse(Elements(prhs[kInputLambda]) != Elements(prhs[kInputAlpha]), msg::kLambdaSize);
  Refuse(nrhs == 8 || nrhs == 9, msg::kNotEnoughWordInputs);
  if (nrhs > kInputEta) {
    const size_t nWords = Elements(prhs[kInputWords]);
    Refuse(nWords != nSites && nWords != 0, msg::kWordsSize);
    Refuse(Elements(prhs[kInputV]) != 1, msg::kVNotScalar);
    Refuse(Elements(prhs[kInputEta]) != 1, msg::kEtaNotScalar);
  }
}

// Only A is read in its compressed form; the others are read as full
// column-major data, which a sparse array does not have.
void RefuseSparseBesidesA(int nrhs, const mxArray* prhs[]) {
  for (int i = kInputA + 1; i < nrhs; ++i) Refuse(mxIsSparse(prhs[i]), msg::kOnlyASparse);
}

// The conversion to 32 bits would turn -1 into 4294967295 sweeps.
bool IsSweepCount(double value) { return value >= 0.0 && value < kTwoTo32; }

void RefuseBadSweepCounts(const mxArray* NI) {
  const double* counts = mxGetPr(NI);
  const size_t nSamples = Elements(NI);
  for (size_t s = 0; s < nSamples; ++s)
    Refuse(!IsSweepCount(counts[s]), msg::kBadSweepCount);
}

bool IsInt64Range(double value) { return value >= kInt64Low && value < kInt64High; }

void RefuseBadSeed(const mxArray* seed) {
  Refuse(Elements(seed) == 0, msg::kBadSeed);
  Refuse(!IsInt64Range(mxGetScalar(seed)), msg::kBadSeed);
}

// Branch-free within blocks, so that the pass over a large affinity matrix
// runs at the speed of memory.
bool AllFinite(const double* values, size_t count) {
  constexpr size_t kBlock = 4096;
  constexpr double kLargest = std::numeric_limits<double>::max();
  for (size_t start = 0; start < count; start += kBlock) {
    const size_t end = std::min(count, start + kBlock);
    bool finite = true;
    for (size_t t = start; t < end; ++t) finite &= std::fabs(values[t]) <= kLargest;
    if (!finite) return false;
  }
  return true;
}

// An infinite affinity turns the conditional into Inf / Inf = NaN: the draw
// then stops at the first topic with an infinite product whatever the
// uniform, and the log-likelihood is infinite or NaN. A NaN does the same to
// every topic. Dense: every value; sparse: the stored ones.
void RefuseNonFiniteAffinities(const mxArray* A) {
  const size_t values =
      mxIsSparse(A) ? static_cast<size_t>(mxGetJc(A)[Columns(A)]) : Elements(A);
  Refuse(!AllFinite(mxGetPr(A), values), msg::kNonFiniteAffinity);
}

// NaN, or an infinite pseudo-count, makes every product of the topic weight
// NaN or infinite (and the log-likelihood's lgamma overflow). A negative
// value, -Inf included, is the setter's to refuse with its own message.
void RefuseNonFiniteAlpha(const mxArray* alpha) {
  const double* values = mxGetPr(alpha);
  const size_t count = Elements(alpha);
  for (size_t k = 0; k < count; ++k)
    Refuse(std::isnan(values[k]) || values[k] == std::numeric_limits<double>::infinity(),
           msg::kNonFiniteAlpha);
}

// (m + Eta) / (M + V Eta) is NaN for a NaN or infinite Eta: every topic's
// word factor would be NaN.
void RefuseNonFiniteEta(int nrhs, const mxArray* prhs[]) {
  if (nrhs > kInputEta)
    Refuse(!std::isfinite(mxGetScalar(prhs[kInputEta])), msg::kNonFiniteEta);
}

// Values the shape tests let through but that the sampler cannot use
// soundly; refused before any of their data is read elsewhere.
void RefuseUnusableValues(int nrhs, const mxArray* prhs[]) {
  RefuseSparseBesidesA(nrhs, prhs);
  Refuse(Elements(prhs[kInputAlpha]) == 0, msg::kNoTopics);
  RefuseBadSweepCounts(prhs[kInputNI]);
  if (nrhs > kInputSeed) RefuseBadSeed(prhs[kInputSeed]);
  Refuse(Columns(prhs[kInputA]) >= static_cast<size_t>(kTwoTo32), msg::kTooManySites);
  RefuseNonFiniteAffinities(prhs[kInputA]);
  RefuseNonFiniteAlpha(prhs[kInputAlpha]);
  RefuseNonFiniteEta(nrhs, prhs);
}

// Without a seed input the seed comes from the clock; the sum wraps at 2^32
// like the unsigned seed it becomes.
unsigned DerivedSeed(std::time_t seconds, std::clock_t ticks) {
  return static_cast<uint32_t>(static_cast<uint64_t>(seconds) +
                               static_cast<uint64_t>(ticks));
}

unsigned ChooseSeed(int nrhs, const mxArray* prhs[]) {
  const std::time_t seconds = std::time(nullptr);
  const std::clock_t ticks = std::clock();
  if (nrhs <= kInputSeed) return DerivedSeed(seconds, ticks);
  const unsigned seed = LowBits32(mxGetScalar(prhs[kInputSeed]));
  flog << "Using " << seed << " as seed for the random number generator " << std::endl;
  return seed;
}

void SetFixedGaussianPrior(ZelSamplerType& sampler) {
  const unsigned D = sampler.dimension;
  const ZelSamplerType::Vector mean(D, 0.0);
  ZelSamplerType::Matrix scale(D, D, 0.0);
  for (unsigned i = 0; i < D; ++i) scale(i, i) = kPriorScale;
  sampler.SetInvWishart(mean, kPriorKappa0, kPriorNu, scale);
}

void SetLabelPrior(int nrhs, const mxArray* prhs[], ZelSamplerType& sampler) {
  if (nrhs > kInputC) {
    const mxArray* C = prhs[kInputC];
    sampler.SetInitialState(mxGetPr(C), static_cast<unsigned>(Rows(C)));
  } else {
    sampler.SetInitialState(nullptr, 0);
  }
  if (nrhs > kInputSi) {
    const mxArray* si = prhs[kInputSi];
    sampler.SetPriorInformation(mxGetPr(si), static_cast<unsigned>(Rows(si)));
  }
}

void SetVisualWordTerm(int nrhs, const mxArray* prhs[], ZelSamplerType& sampler) {
  if (nrhs > kInputWords) {
    sampler.SetVisualWords(prhs[kInputWords]);
    sampler.SetDictionarySize(mxGetScalar(prhs[kInputV]));
    sampler.SetEta(mxGetScalar(prhs[kInputEta]));
  } else {
    sampler.SetVisualWords(nullptr);
    sampler.SetDictionarySize(0);
    sampler.SetEta(0);
  }
}

void WriteTermSummary(const ZelSamplerType& sampler) {
  flog << (sampler.useVisualWords ? "Using the visual words"
                                  : "Not using the visual words")
       << std::endl;
#ifdef ZEL_VISUAL_WORDS_ONLY
  flog << "Using only the visual words (LDA model)" << std::endl;
#endif
  flog << std::endl;
}

}  // namespace

void CheckArguments(int /*nlhs*/, mxArray* /*plhs*/[], int nrhs, const mxArray* prhs[]) {
  CheckClasses(nrhs, prhs);
  CheckInputCount(nrhs);
  RefuseComplexAndNdInputs(nrhs, prhs);
  CheckModelShapes(prhs);
  CheckOptionalShapes(nrhs, prhs);
  RefuseUnusableValues(nrhs, prhs);
}

void SetUpSampler(int nrhs, const mxArray* prhs[], ZelSamplerType& sampler) {
  sampler.SetSeed(ChooseSeed(nrhs, prhs));
  const mxArray* alpha = prhs[kInputAlpha];
  sampler.SetPriorHyperParameters(mxGetPr(alpha), static_cast<unsigned>(Elements(alpha)));
  sampler.SetAffinityMatrix(prhs[kInputA]);
  sampler.SetObservationVectors(prhs[kInputX]);
  SetFixedGaussianPrior(sampler);
  SetLabelPrior(nrhs, prhs, sampler);
  sampler.SetLambda(nrhs > kInputLambda ? mxGetPr(prhs[kInputLambda]) : nullptr);
  SetVisualWordTerm(nrhs, prhs, sampler);
  WriteTermSummary(sampler);
}
