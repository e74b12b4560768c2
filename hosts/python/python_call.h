// The context of one plug-in call from Python. The body runs without the
// interpreter lock; each hook takes the lock for as long as it calls into
// Python, on the calling thread (the bodies call their hooks only there):
//   - log lines go to a Python callable, one call per whole line;
//   - after each collected sample a Python callable gets the sample's
//     index, the number of samples and the log-likelihood (or None), and
//     ends the sampling by returning False;
//   - between units of work, when the call runs on the interpreter's main
//     thread, pending signals are handled (Ctrl-C raises KeyboardInterrupt
//     there); other threads are never interrupted, since Python delivers
//     signals to its main thread only.
// An exception raised by any of these callables is kept, the call is ended
// at its next chance (its samples are kept by the body as usual), and the
// exception is raised again once the body has released everything.
#ifndef ZEL_HOSTS_PYTHON_PYTHON_CALL_H
#define ZEL_HOSTS_PYTHON_PYTHON_CALL_H

#include <pybind11/pybind11.h>

#include <cstddef>
#include <memory>
#include <streambuf>
#include <string>

#include "base/call_context.h"
#include "base/zel_log.h"

namespace zel_python {

namespace py = pybind11;

struct CallHooks {
  py::object log;          // callable taking one str, or None: no log lines
  py::object afterSample;  // callable (sample, samples, loglik) -> bool, or None
  bool pollSignals = false;
  std::string stateFile;  // the dump file; empty: none
  unsigned threads = 0;   // 0: one per core
};

class PythonCall {
 public:
  // With the interpreter lock held.
  explicit PythonCall(CallHooks hooks);
  ~PythonCall();
  PythonCall(const PythonCall&) = delete;
  PythonCall& operator=(const PythonCall&) = delete;

  const zel::CallContext& context() const { return context_; }
  // Samples collected so far (the body reports each one).
  size_t samplesTaken() const { return samplesTaken_; }
  // With the lock held, after the body: passes on a last unfinished log
  // line, then raises again what a callable raised, if anything did.
  void Finish();

 private:
  class LineSink;

  void Poll();
  bool AfterSample(const zel::SampleReport& report);
  // With the lock held, in the handler of a callable's exception.
  void Keep(py::error_already_set& error);

  CallHooks hooks_;
  std::unique_ptr<LineSink> sink_;
  NullLogBuffer quiet_;
  zel::CallContext context_;
  size_t samplesTaken_ = 0;
  bool failed_ = false;
  std::unique_ptr<py::error_already_set> error_;
};

}  // namespace zel_python

#endif
