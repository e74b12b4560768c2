// topic_word_counts(words, labels, V, K): the K-by-V matrix whose entry
// (k, v) counts the sites of topic k that carry visual word v.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "gateways/plugin_bodies.h"
#include "base/mex_host.h"

namespace {

enum { kWords = 0, kLabels, kV, kK };

// A MATLAB 1-based index held in a double, as a 0-based unsigned index:
// truncated toward zero to 64 bits, low 32 bits, minus 1 (0.0 wraps).
struct mat2cpp {
  uint32_t operator()(double value) const {
    return static_cast<uint32_t>(static_cast<int64_t>(value)) - 1u;
  }
};

// True when every value is a whole-number-or-not index that truncates into
// 1..limit: anything else would name no entry of the output.
bool AllIndicesWithin(const double* values, size_t count, double limit) {
  for (size_t i = 0; i < count; ++i) {
    const double truncated = std::trunc(values[i]);
    if (!(truncated >= 1.0 && truncated <= limit)) return false;
  }
  return true;
}

void CheckPlainDouble(const mxArray* array, const char* message) {
  if (mxGetClassID(array) != mxDOUBLE_CLASS || mxIsComplex(array) || mxIsSparse(array))
    mexErrMsgTxt(message);
}

// V or K, refused when negative, not a number or 2^32 or larger (taken as
// unsigned 32-bit sizes such values would wrap), or an N-d array.
double SizeInput(const mxArray* array, const char* outOfRange) {
  if (mxGetNumberOfDimensions(array) > 2) mexErrMsgTxt(outOfRange);
  const double value = std::trunc(mxGetScalar(array));
  if (!(value >= 0.0 && value <= 4294967295.0)) mexErrMsgTxt(outOfRange);
  return value;
}

}  // namespace

void TopicWordCounts(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                     const zel::CallContext&) {
  if (nrhs != 4) mexErrMsgTxt("Three inputs required");
  if (nlhs != 1) mexErrMsgTxt("One output required");

  const mxArray* words = prhs[kWords];
  const mxArray* labels = prhs[kLabels];
  const size_t nSites = mxGetM(words);
  if (mxGetN(words) != 1)
    mexErrMsgTxt("The visual words should be contained in a column vector.");
  if (mxGetM(labels) != nSites && mxGetN(labels) != 1)
    mexErrMsgTxt("Incompatible dimensions for the segmentation labels");

  // Values are read only from full real double arrays that hold one word
  // and one label for every site.
  CheckPlainDouble(words, "The visual words must be a full real double column");
  CheckPlainDouble(labels, "The segmentation labels must be a full real double array");
  if (mxGetNumberOfElements(labels) < nSites)
    mexErrMsgTxt("Incompatible dimensions for the segmentation labels");
  // An N-d labels array would pass for the matrix of its first dimension by
  // all the others (the words already must be a column).
  if (mxGetNumberOfDimensions(labels) > 2)
    mexErrMsgTxt(
        "The segmentation labels must have two dimensions: N-d "
        "arrays are not accepted");

  const double dictionaryValue =
      SizeInput(prhs[kV], "V must be a number from 0 to 2^32 - 1");
  const double topicValue = SizeInput(prhs[kK], "K must be a number from 0 to 2^32 - 1");

  const uint32_t V = static_cast<uint32_t>(dictionaryValue);
  if (V < 2) mexErrMsgTxt("We should have at least visual words");
  const uint32_t K = static_cast<uint32_t>(topicValue);
  if (K < 2) mexErrMsgTxt("We should have at least two topics");

  // Indices outside 1..V or 1..K would name no entry of the output.
  const double* wordValues = mxGetPr(words);
  const double* labelValues = mxGetPr(labels);
  if (nSites > 0 && !AllIndicesWithin(wordValues, nSites, V))
    mexErrMsgTxt("Every visual word must lie in 1..V");
  if (nSites > 0 && !AllIndicesWithin(labelValues, nSites, K))
    mexErrMsgTxt("Every segmentation label must lie in 1..K");

  std::vector<uint32_t> w(nSites);
  std::vector<uint32_t> z(nSites);
  if (nSites > 0) {
    std::transform(wordValues, wordValues + nSites, w.begin(), mat2cpp());
    std::transform(labelValues, labelValues + nSites, z.begin(), mat2cpp());
  }

  plhs[0] = mxCreateDoubleMatrix(K, V, mxREAL);
  double* counts = mxGetPr(plhs[0]);
  for (size_t i = 0; i < nSites; ++i) counts[static_cast<size_t>(w[i]) * K + z[i]] += 1.0;
}
