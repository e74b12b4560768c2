// Helpers of the standalone MX layer for tests, fuzzing and benchmarks:
// building inputs, reading outputs, and calling a plug-in the way a host
// does (a failed call reports its text and frees its output slots).
#ifndef ZEL_BASE_STANDALONE_MX_TESTING_H
#define ZEL_BASE_STANDALONE_MX_TESTING_H

#include <string>
#include <vector>

#include "standalone_mx.h"

namespace zel_standalone {

// Arrays alive in the layer, and mxCalloc blocks not yet freed: a call that
// cleans up after itself leaves both where they were.
long LiveArrays();
long LiveBlocks();
// Largest array or mxCalloc block the layer hands out; a larger request
// ends the call with the host's out-of-memory error. Unlimited by default.
void SetAllocationLimit(size_t bytes);

// Column-major values; missing values are 0.
mxArray* DenseMatrix(mwSize m, mwSize n, const std::vector<double>& values);
// Stores the non-zero entries of the column-major values, in column order.
mxArray* SparseFromDense(mwSize m, mwSize n, const std::vector<double>& values);
mxArray* Scalar(double value);
mxArray* Column(const std::vector<double>& values);
mxArray* Row(const std::vector<double>& values);
mxArray* Empty();
// Takes ownership of the elements.
mxArray* CellRow(const std::vector<mxArray*>& elements);
// Dense: every element; sparse: the stored values.
std::vector<double> Values(const mxArray* array);

// One call of the linked plug-in's mexFunction. Owns its inputs and the
// outputs the call created.
class Call {
 public:
  Call(int requestedOutputs, std::vector<mxArray*> inputs);
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  const mxArray* output(size_t i) const { return outputs_.at(i); }

 private:
  std::vector<mxArray*> inputs_;
  std::vector<mxArray*> outputs_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace zel_standalone

#endif
