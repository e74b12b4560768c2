// The Python extension module of one sampler core variant: the full core
// with the two tools (topicseg._core), or the visual-words-only core
// (topicseg._core_lda, built with ZEL_VISUAL_WORDS_ONLY). The two cannot
// share a module: the same classes are compiled two ways. Each module runs
// the plug-in bodies of its variant on the standalone MX layer:
//   run(plugin, nlhs, inputs, *, log, after_sample, poll_signals,
//       state_file, threads) -> (outputs, samples_taken)
// with the inputs and outputs described in numpy_arrays.h and the hooks in
// python_call.h (state_file: the dump file's name as bytes, empty: none). The body runs
// without the interpreter lock. A plug-in's own error is raised with its text as
// ValueError, as TypeError for a class refusal, OSError for the dump file, MemoryError
// when memory runs out.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "gateways/plugin_bodies.h"
#include "base/standalone_mx_testing.h"
#include "numpy_arrays.h"
#include "python_call.h"
#include "sampler/zel_messages.h"

#ifndef ZEL_PYTHON_MODULE
#error "ZEL_PYTHON_MODULE names the module being built"
#endif
// The plug-ins of this module, ZEL_BODY(name,body) for each, as meson.build
// derives them from plugins.mk.
#ifndef ZEL_PYTHON_BODIES
#error "ZEL_PYTHON_BODIES lists the plug-ins of the module being built"
#endif

namespace py = pybind11;

namespace {

// What the standalone layer reports when an array would not fit.
constexpr const char* kHostOutOfMemory = "out of memory";

const std::map<std::string, zel::PluginBody>& Bodies() {
#define ZEL_BODY(name, body) {#name, body},
  static const std::map<std::string, zel::PluginBody> bodies = {ZEL_PYTHON_BODIES};
#undef ZEL_BODY
  return bodies;
}

bool StartsWith(const std::string& text, const char* start) {
  return text.compare(0, std::strlen(start), start) == 0;
}

// A file name in the text need not be UTF-8: its undecodable bytes are
// replaced rather than the whole message lost.
[[noreturn]] void RaiseAs(PyObject* type, const std::string& text) {
  py::object message = py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
      text.data(), static_cast<py::ssize_t>(text.size()), "replace"));
  if (!message) throw py::error_already_set();
  PyErr_SetObject(type, message.ptr());
  throw py::error_already_set();
}

[[noreturn]] void RaisePluginError(const std::string& text) {
  if (text == zel_messages::kNotDouble) RaiseAs(PyExc_TypeError, text);
  if (StartsWith(text, zel_messages::kDumpFile)) RaiseAs(PyExc_OSError, text);
  if (StartsWith(text, kHostOutOfMemory)) RaiseAs(PyExc_MemoryError, text);
  RaiseAs(PyExc_ValueError, text);
}

// How a body ended, found out without the interpreter lock.
struct BodyEnd {
  enum { kReturned, kFailed, kInterrupted, kOutOfMemory } kind = kReturned;
  std::string text;
};

BodyEnd RunBody(zel::PluginBody body, int nlhs, mxArray* slots[], int nrhs,
                const mxArray* prhs[], const zel::CallContext& context) {
  BodyEnd end;
  try {
    body(nlhs, slots, nrhs, prhs, context);
  } catch (const zel::Interrupted&) {
    end.kind = BodyEnd::kInterrupted;
  } catch (const std::bad_alloc&) {
    end.kind = BodyEnd::kOutOfMemory;
  } catch (const std::exception& error) {  // MexError among them
    end.kind = BodyEnd::kFailed;
    end.text = error.what();
  } catch (...) {
    end.kind = BodyEnd::kFailed;
    end.text = zel_messages::kUnidentified;
  }
  return end;
}

py::tuple Run(const std::string& plugin, int nlhs, const py::list& inputs, py::object log,
              py::object afterSample, bool pollSignals, py::bytes stateFile,
              unsigned threads) {
  const auto found = Bodies().find(plugin);
  if (found == Bodies().end())
    throw py::value_error("no plug-in " + plugin +
                          " in " PYBIND11_TOSTRING(ZEL_PYTHON_MODULE));
  zel_python::CallInputs arrays(inputs);
  zel_python::PythonCall call(zel_python::CallHooks{std::move(log),
                                                    std::move(afterSample), pollSignals,
                                                    std::string(stateFile), threads});

  std::vector<mxArray*> slots(static_cast<size_t>(nlhs > 0 ? nlhs : 1), nullptr);
  // Their owners exist before the body runs, so that taking the slots over
  // afterwards cannot fail.
  std::vector<OwnedArray> outputs(slots.size());
  BodyEnd end;
  {
    py::gil_scoped_release unlocked;
    end = RunBody(found->second, nlhs, slots.data(), arrays.count(), arrays.arrays(),
                  call.context());
  }
  // Whatever the body left in the slots is freed however this ends.
  for (size_t i = 0; i < slots.size(); ++i) outputs[i].reset(slots[i]);

  call.Finish();
  switch (end.kind) {
    case BodyEnd::kReturned:
      break;
    case BodyEnd::kFailed:
      RaisePluginError(end.text);
    case BodyEnd::kOutOfMemory:
      throw std::bad_alloc();
    case BodyEnd::kInterrupted:
      // Only a kept exception interrupts, and Finish raised it.
      throw py::value_error("the call was interrupted");
  }
  py::list results;
  for (OwnedArray& output : outputs)
    results.append(zel_python::OutputToPython(std::move(output)));
  return py::make_tuple(results, call.samplesTaken());
}

std::vector<std::string> PluginNames() {
  std::vector<std::string> names;
  for (const auto& entry : Bodies()) names.push_back(entry.first);
  return names;
}

}  // namespace

PYBIND11_MODULE(ZEL_PYTHON_MODULE, module) {
  module.doc() =
      "The plug-in bodies of one sampler core variant on the "
      "standalone MX layer (used by the topicseg package).";
  module.def("run", &Run, py::arg("plugin"), py::arg("nlhs"), py::arg("inputs"),
             py::kw_only(), py::arg("log") = py::none(),
             py::arg("after_sample") = py::none(), py::arg("poll_signals") = false,
             py::arg("state_file") = py::bytes(), py::arg("threads") = 0u);
  module.def("plugins", &PluginNames, "The plug-ins this module runs.");
  module.def("live_arrays", &zel_standalone::LiveArrays,
             "Arrays alive in the standalone layer (none between calls).");
  module.def("live_blocks", &zel_standalone::LiveBlocks,
             "mxCalloc blocks not yet freed (none between calls).");
}
