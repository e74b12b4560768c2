// What a host chooses for one call of a plug-in's body: where its log lines
// go, whether it draws the progress display, where the multi-image samplers
// dump their state, how a pending interrupt is noticed, what runs after each
// collected sample, and how many worker threads the call may use. The
// Octave and MATLAB plug-ins fill it from the environment (hosts/octave/), the
// Python module from its keyword arguments; the bodies only read it, so two
// calls on two threads never share any of it.
#ifndef ZEL_BASE_CALL_CONTEXT_H
#define ZEL_BASE_CALL_CONTEXT_H

#include <cstddef>
#include <functional>
#include <streambuf>
#include <string>

#include "mex_host.h"

namespace zel {

// Thrown by a host's interrupt poll when the user asked to stop (Ctrl-C).
// Not a std::exception, so that no handler of the bodies re-words it as a
// failure: the bodies release what they own and let it pass to the host.
struct Interrupted {};

// What the body reports after each collected sample. `logLikelihood` is
// only meaningful when `hasLogLikelihood` is set (the caller asked for it).
struct SampleReport {
  size_t sample;   // 0-based index of the sample just collected
  size_t samples;  // how many the schedule asks for
  bool hasLogLikelihood;
  double logLikelihood;
};

struct CallContext {
  // Where the call's log lines go; null means the standard error stream.
  std::streambuf* log = nullptr;
  // The multi-image samplers' star bar on the log, as the plug-ins draw it.
  bool progressDisplay = true;
  // The dump file of the multi-image samplers; empty: no dump file.
  std::string dumpPath;
  // Called on the calling thread between units of work (sweeps, images,
  // columns); throws Interrupted when the user asked to stop.
  std::function<void()> pollInterrupt;
  // Called on the calling thread after each collected sample; returning
  // false ends the sampling there, with the samples taken so far. An
  // exception it throws ends the call like any other failure.
  std::function<bool(const SampleReport&)> afterSample;
  // Threads the call may use; 0 means one per core the process may run on.
  unsigned threads = 1;

  void PollInterrupt() const {
    if (pollInterrupt) pollInterrupt();
  }
  bool ContinueAfter(const SampleReport& report) const {
    return !afterSample || afterSample(report);
  }
};

// The entry points the hosts call, one per plug-in: the arguments of a
// mexFunction and the call's context. Argument errors are reported through
// mexErrMsgTxt; an interrupt leaves as zel::Interrupted.
typedef void (*PluginBody)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                           const CallContext& context);

}  // namespace zel

#endif
