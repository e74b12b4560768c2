#include "zel_gateway.h"

#include <array>
#include <cstdio>
#include <exception>

#include "../sampler/zel_messages.h"
#include "../base/zel_log.h"

namespace {

// The text of a failure, copied to the stack: the thrown object, and every
// string that could hold it, is gone by the time it is reported.
typedef std::array<char, 1024> MessageCopy;

void CopyText(const char* text, MessageCopy& copy) {
  std::snprintf(copy.data(), copy.size(), "%s",
                text != nullptr ? text : zel_messages::kUnidentified);
}

enum class Outcome { kSucceeded, kFailed, kInterrupted };

Outcome RunLogged(int nlhs, mxArray* plhs[], const zel::CallContext& context,
                  const std::function<void(CallOutputs&)>& work, MessageCopy& failure) {
  ScopedLog log(context.log);
  CallOutputs outputs(nlhs);
  try {
    work(outputs);
    outputs.HandOver(plhs);
    return Outcome::kSucceeded;
  } catch (const zel::Interrupted&) {
    return Outcome::kInterrupted;
  } catch (const char* text) {
    CopyText(text, failure);
  } catch (const std::exception& error) {
    CopyText(error.what(), failure);
  } catch (...) {
    CopyText(zel_messages::kUnidentified, failure);
  }
  return Outcome::kFailed;
}  // The outputs, then the log, are released here.

}  // namespace

CallOutputs::CallOutputs(int nlhs) : arrays_(nlhs > 1 ? nlhs : 1) {}

void CallOutputs::Set(int slot, mxArray* array) { arrays_.at(slot).reset(array); }

void CallOutputs::HandOver(mxArray* plhs[]) {
  for (size_t i = 0; i < arrays_.size(); ++i)
    if (arrays_[i]) plhs[i] = arrays_[i].release();
}

void RunSamplerCall(int nlhs, mxArray* plhs[], const zel::CallContext& context,
                    const std::function<void()>& check,
                    const std::function<void(CallOutputs&)>& work) {
  check();
  MessageCopy failure{};
  switch (RunLogged(nlhs, plhs, context, work, failure)) {
    case Outcome::kSucceeded:
      return;
    case Outcome::kInterrupted:
      throw zel::Interrupted();
    case Outcome::kFailed:
      // mexErrMsgTxt does not return, so nothing that needs releasing may be
      // alive when it is called.
      mexErrMsgTxt(failure.data());
  }
}
