// What the four sampler bodies share around their work: the outputs they
// hold until the call has succeeded, and the one way a call ends, whether
// it succeeded, failed or was interrupted.
#ifndef ZEL_GATEWAYS_ZEL_GATEWAY_H
#define ZEL_GATEWAYS_ZEL_GATEWAY_H

#include <functional>
#include <memory>
#include <vector>

#include "../base/mex_host.h"
#include "../base/call_context.h"

struct ArrayDeleter {
  void operator()(mxArray* array) const { mxDestroyArray(array); }
};
typedef std::unique_ptr<mxArray, ArrayDeleter> OwnedArray;

// The arrays a call creates for its output slots. They stay the call's
// until HandOver, so a call that fails or is interrupted leaves nothing in
// the host's slots and frees everything it made on the way out.
class CallOutputs {
 public:
  explicit CallOutputs(int nlhs);

  // Takes ownership of `array` for output `slot` (0-based).
  void Set(int slot, mxArray* array);
  mxArray* Get(int slot) const { return arrays_.at(slot).get(); }
  bool Requested(int slot) const { return slot < static_cast<int>(arrays_.size()); }
  // Moves every array created into its slot.
  void HandOver(mxArray* plhs[]);

 private:
  std::vector<OwnedArray> arrays_;
};

// The life of one sampler call. `check` runs first, with nothing of the
// call alive: it reports argument errors through mexErrMsgTxt, which does
// not return. Then the call's log is bound to the context's sink and `work`
// runs inside the one handler: a thrown text, a standard exception's what()
// or "Unidentified exception" is reported through mexErrMsgTxt once the
// outputs, the samplers and the log are released; an interrupt leaves as
// zel::Interrupted after the same clean-up.
void RunSamplerCall(int nlhs, mxArray* plhs[], const zel::CallContext& context,
                    const std::function<void()>& check,
                    const std::function<void(CallOutputs&)>& work);

#endif
