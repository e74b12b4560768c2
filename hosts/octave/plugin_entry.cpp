#include "plugin_entry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "base/zel_log.h"
#include "gateways/zel_sampler_dump.h"

#ifdef ZEL_HOST_OCTAVE
#include <octave/quit.h>
#endif

namespace zel_host {

namespace {

constexpr const char* kLogVariable = "TOPICSEG_LOG";
constexpr const char* kDumpVariable = "TOPICSEG_DUMP_FILE";
constexpr const char* kThreadsVariable = "TOPICSEG_THREADS";
constexpr const char* kQuietLog = "quiet";
constexpr const char* kBadThreads =
    "TOPICSEG_THREADS must be a whole number of threads, at least 1";

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// TOPICSEG_THREADS as a count, 0 when unset; -1 when it is not a count.
long ThreadsFromEnvironment() {
  const std::string text = Environment(kThreadsVariable);
  if (text.empty()) return 0;
  if (text.find_first_not_of("0123456789") != std::string::npos) return -1;
  const long threads = std::strtol(text.c_str(), nullptr, 10);
  return threads >= 1 && threads <= 4096 ? threads : -1;
}

#ifdef ZEL_HOST_OCTAVE

// octave_quit throws Octave's own interrupt exception, which derives from
// std::exception: turned into ours so that no handler of the bodies takes
// it for a failure.
void PollOctaveInterrupt() {
  try {
    octave_quit();
  } catch (const octave::interrupt_exception&) {
    throw zel::Interrupted();
  }
}

[[noreturn]] void EndInterruptedCall() { throw octave::interrupt_exception(); }

// Octave 7.3 hands a plug-in its inputs in a lazy form that is converted to
// the MX layout on demand: a cell array by mxGetCell, a range or a complex
// array by mxGetPr. When an input's dimensions (mxGetN, mxGetDimensions,
// mxGetNumberOfDimensions) are read before that conversion, Octave loses
// the block that caches them, some 80 bytes per input and call. Converting
// every input that a body reads, and every element of its cell arrays,
// before the body runs leaves nothing to lose. Only double arrays and cells
// are touched: reading the data of some other classes (a function handle)
// takes Octave down.
void ConvertToMxLayout(const mxArray* input) {
  if (input != nullptr && mxIsDouble(input)) mxGetPr(input);
}

void ConvertInputsToMxLayout(int nrhs, const mxArray* prhs[]) {
  for (int i = 0; i < nrhs; ++i) {
    const mxArray* input = prhs[i];
    if (!mxIsCell(input)) {
      ConvertToMxLayout(input);
      continue;
    }
    const size_t elements = mxGetNumberOfElements(input);
    for (size_t e = 0; e < elements; ++e)
      ConvertToMxLayout(mxGetCell(input, static_cast<mwIndex>(e)));
  }
}

#else

// MATLAB documents no way to ask for a pending Ctrl-C, and the standalone
// layer has no user to press it.
[[noreturn]] void EndInterruptedCall() { throw zel::Interrupted(); }

// MATLAB and the standalone layer hold their inputs in the MX layout.
void ConvertInputsToMxLayout(int, const mxArray*[]) {}

#endif

// The call's context and the log file it may own.
class PluginContext {
 public:
  PluginContext(PluginLog log, long threads) {
    context_.dumpPath = Environment(kDumpVariable);
    if (context_.dumpPath.empty()) context_.dumpPath = kSamplerStatePath;
    context_.threads = static_cast<unsigned>(threads);
#ifdef ZEL_HOST_OCTAVE
    context_.pollInterrupt = PollOctaveInterrupt;
#endif
    if (log == PluginLog::kWrites) OpenLog();
  }

  const zel::CallContext& get() const { return context_; }
  // The reason TOPICSEG_LOG's file could not be opened, or "".
  const std::string& logFailure() const { return logFailure_; }

 private:
  void OpenLog() {
    const std::string target = Environment(kLogVariable);
    if (target.empty()) return;
    if (target == kQuietLog) {
      context_.log = &quiet_;
      return;
    }
    file_ = std::make_unique<std::filebuf>();
    errno = 0;
    if (file_->open(target, std::ios::out | std::ios::app) == nullptr) {
      logFailure_ = std::string(kLogVariable) +
                    " names a file that cannot be "
                    "opened for appending: " +
                    target + ": " + std::strerror(errno != 0 ? errno : EIO);
      return;
    }
    context_.log = file_.get();
  }

  zel::CallContext context_;
  NullLogBuffer quiet_;
  std::unique_ptr<std::filebuf> file_;
  std::string logFailure_;
};

}  // namespace

// A log file that cannot be opened is reported once the context is gone
// again, so that the host's error leaves nothing of the call behind.
void RunPlugin(zel::PluginBody body, PluginLog log, int nlhs, mxArray* plhs[], int nrhs,
               const mxArray* prhs[]) {
  const long threads = ThreadsFromEnvironment();
  if (threads < 0) mexErrMsgTxt(kBadThreads);
  std::string logFailure;
  {
    const PluginContext context(log, threads);
    logFailure = context.logFailure();
    if (logFailure.empty()) {
      ConvertInputsToMxLayout(nrhs, prhs);
      try {
        body(nlhs, plhs, nrhs, prhs, context.get());
      } catch (const zel::Interrupted&) {
        EndInterruptedCall();
      }
    }
  }
  if (!logFailure.empty()) mexErrMsgTxt(logFailure.c_str());
}

}  // namespace zel_host
