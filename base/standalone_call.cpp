// Calls the plug-in linked into the program the way a host does.
#include "standalone_mx_testing.h"

namespace zel_standalone {

Call::Call(int requestedOutputs, std::vector<mxArray*> inputs)
    : inputs_(std::move(inputs)),
      outputs_(requestedOutputs > 0 ? requestedOutputs : 1, nullptr) {
  std::vector<const mxArray*> in(inputs_.begin(), inputs_.end());
  try {
    mexFunction(requestedOutputs, outputs_.data(), static_cast<int>(in.size()),
                in.data());
  } catch (const MexError& error) {
    failed_ = true;
    error_ = error.what();
  }
  if (failed_) {
    // A host frees whatever a failed call left in its output slots.
    for (mxArray*& output : outputs_) {
      mxDestroyArray(output);
      output = nullptr;
    }
  }
}

Call::~Call() {
  for (mxArray* output : outputs_) mxDestroyArray(output);
  for (mxArray* input : inputs_) mxDestroyArray(input);
}

}  // namespace zel_standalone
