#include "python_call.h"

#include <utility>

#include "base/zel_log.h"

namespace zel_python {

// Collects the log's characters into lines and hands each whole line to the
// Python callable, without its line end. The bodies write whole lines, but a
// call that fails may leave one unfinished: Finish passes it on.
class PythonCall::LineSink : public std::streambuf {
 public:
  explicit LineSink(PythonCall& call) : call_(call) {}

  void EmitRest() {
    if (!line_.empty()) Emit();
  }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    Append(static_cast<char>(c));
    return c;
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    for (std::streamsize i = 0; i < count; ++i) Append(text[i]);
    return count;
  }

 private:
  void Append(char c) {
    if (c == '\n')
      Emit();
    else
      line_.push_back(c);
  }

  void Emit() {
    if (!call_.failed_) {
      py::gil_scoped_acquire lock;
      try {
        // Paths in messages need not be UTF-8: undecodable bytes are
        // replaced rather than lost with the whole line.
        py::object text = py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
            line_.data(), static_cast<py::ssize_t>(line_.size()), "replace"));
        if (!text) throw py::error_already_set();
        call_.hooks_.log(text);
      } catch (py::error_already_set& error) {
        call_.Keep(error);
      }
    }
    line_.clear();
  }

  PythonCall& call_;
  std::string line_;
};

PythonCall::PythonCall(CallHooks hooks) : hooks_(std::move(hooks)) {
  if (!hooks_.log.is_none()) {
    sink_ = std::make_unique<LineSink>(*this);
    context_.log = sink_.get();
  } else {
    context_.log = &quiet_;
  }
  context_.progressDisplay = false;
  context_.dumpPath = hooks_.stateFile;
  context_.threads = hooks_.threads;
  context_.pollInterrupt = [this] { Poll(); };
  context_.afterSample = [this](const zel::SampleReport& report) {
    return AfterSample(report);
  };
}

PythonCall::~PythonCall() = default;

void PythonCall::Poll() {
  if (failed_) throw zel::Interrupted();
  if (!hooks_.pollSignals) return;
  py::gil_scoped_acquire lock;
  if (PyErr_CheckSignals() != 0) {
    py::error_already_set error;
    Keep(error);
    throw zel::Interrupted();
  }
}

bool PythonCall::AfterSample(const zel::SampleReport& report) {
  samplesTaken_ = report.sample + 1;
  if (failed_) return false;
  if (hooks_.afterSample.is_none()) return true;
  py::gil_scoped_acquire lock;
  try {
    py::object logLikelihood = report.hasLogLikelihood
                                   ? py::object(py::float_(report.logLikelihood))
                                   : py::object(py::none());
    py::object goOn = hooks_.afterSample(report.sample, report.samples, logLikelihood);
    return PyObject_IsTrue(goOn.ptr()) == 1;
  } catch (py::error_already_set& error) {
    Keep(error);
    return false;
  }
}

void PythonCall::Keep(py::error_already_set& error) {
  if (!failed_) error_ = std::make_unique<py::error_already_set>(std::move(error));
  failed_ = true;
}

void PythonCall::Finish() {
  if (sink_) {
    // The sink takes the lock itself; it is held here already, and taking
    // it again on the same thread is allowed.
    sink_->EmitRest();
  }
  if (error_) {
    std::unique_ptr<py::error_already_set> error = std::move(error_);
    error->restore();
    throw py::error_already_set();
  }
}

}  // namespace zel_python
