// libFuzzer target of one plug-in (the one linked in): decodes the bytes
// into an argument list and calls mexFunction as a host would. A reported
// error is a normal outcome. A crash or sanitizer report, any other
// exception leaving mexFunction, a requested output left empty by a call
// that succeeded, or an array or mxCalloc block not released by the end
// of the call (outputs excepted) aborts.
//
// ZEL_FUZZ_MAX_OUTPUTS: how many outputs the plug-in can return.
// ZEL_FUZZ_SWEEP_INPUT: the 0-based input holding sweep counts, or -1.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <streambuf>
#include <vector>

#include "fuzz_case.h"
#include "base/standalone_mx_testing.h"

namespace {

bool showErrors = false;

// Discards the plug-ins' progress lines: at thousands of calls a second
// they would bury the fuzzer's own report. ZEL_FUZZ_LOG=1 keeps them.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c == EOF ? 0 : c; }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

[[noreturn]] void Fail(const char* what, const char* detail) {
  std::fprintf(stderr, "zel_fuzz: %s%s%s\n", what, detail ? ": " : "",
               detail ? detail : "");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static NullBuffer discard;
  const char* keep = std::getenv("ZEL_FUZZ_LOG");
  if (keep == nullptr || keep[0] != '1') std::cerr.rdbuf(&discard);
  // ZEL_FUZZ_SHOW_ERRORS=1 prints every reported error: replaying the seed
  // corpus so shows which messages it reaches.
  const char* show = std::getenv("ZEL_FUZZ_SHOW_ERRORS");
  showErrors = show != nullptr && show[0] == '1';
  // Far above anything a decoded call needs honestly; a request past it is
  // refused as a host refuses memory it does not have.
  zel_standalone::SetAllocationLimit(size_t(64) << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zel_fuzz::DecodeOptions options;
  options.sweepInput = ZEL_FUZZ_SWEEP_INPUT;
  const zel_fuzz::DecodedCall call(data, size, options);

  const long arraysBefore = zel_standalone::LiveArrays();
  const long blocksBefore = zel_standalone::LiveBlocks();
  const int nlhs = call.requestedOutputs();
  // A host offers as many slots as outputs requested, and at least one, for
  // ans; on the heap, so a write past them is caught.
  std::vector<mxArray*> outputs(nlhs > 0 ? nlhs : 1, nullptr);
  const std::vector<const mxArray*>& inputs = call.inputs();
  bool succeeded = false;
  try {
    mexFunction(nlhs, outputs.data(), static_cast<int>(inputs.size()),
                const_cast<const mxArray**>(inputs.data()));
    succeeded = true;
  } catch (const MexError& error) {
    if (showErrors) std::fprintf(stderr, "zel_fuzz: reported: %s\n", error.what());
  } catch (const std::exception& error) {
    Fail("a standard exception escaped mexFunction", error.what());
  } catch (...) {
    Fail("an exception of unknown type escaped mexFunction", nullptr);
  }

  const int checked = nlhs < ZEL_FUZZ_MAX_OUTPUTS ? nlhs : ZEL_FUZZ_MAX_OUTPUTS;
  for (int i = 0; succeeded && i < checked; ++i)
    if (outputs[i] == nullptr) Fail("a requested output was left empty", nullptr);
  // On an error a host frees the slots; on success they are the caller's.
  for (mxArray*& output : outputs) {
    mxDestroyArray(output);
    output = nullptr;
  }
  if (zel_standalone::LiveArrays() != arraysBefore)
    Fail("the call left arrays behind", succeeded ? "after success" : "after an error");
  if (zel_standalone::LiveBlocks() != blocksBefore)
    Fail("the call left mxCalloc blocks behind",
         succeeded ? "after success" : "after an error");
  return 0;
}
