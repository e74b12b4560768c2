// Shared by the gateway_*_leaks tests: runs a failing call through the
// standalone host and checks that it reported the expected error and left
// no array and no mxCalloc block behind. Heap memory of the plug-in's own
// (samplers, tables, vectors) is checked by LeakSanitizer in the sanitizer
// build, where a leak fails the test program at exit.
#ifndef ZEL_TESTS_UNIT_GATEWAY_LEAK_CHECK_H
#define ZEL_TESTS_UNIT_GATEWAY_LEAK_CHECK_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/standalone_mx_testing.h"

namespace zel_leaks {

struct FailingCall {
  const char* where;
  int nlhs;
  std::function<std::vector<mxArray*>()> inputs;
  std::string message;  // a prefix of the reported text
  // When not 0: the host refuses any single array or block above this many
  // bytes during the call (the inputs are built before).
  size_t hostLimit = 0;
};

// Inputs with position `at` replaced (the old array is destroyed).
inline std::vector<mxArray*> Replace(std::vector<mxArray*> inputs, size_t at,
                                     mxArray* input) {
  mxDestroyArray(inputs.at(at));
  inputs[at] = input;
  return inputs;
}

inline std::vector<mxArray*> FirstOf(std::vector<mxArray*> inputs, size_t count) {
  for (size_t i = count; i < inputs.size(); ++i) mxDestroyArray(inputs[i]);
  inputs.resize(count);
  return inputs;
}

// A host that refuses any single array or block above `bytes`, for the
// length of a scope.
class AllocationLimit {
 public:
  explicit AllocationLimit(size_t bytes) { zel_standalone::SetAllocationLimit(bytes); }
  ~AllocationLimit() { zel_standalone::SetAllocationLimit(static_cast<size_t>(-1)); }
  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;
};

inline void ExpectCleanFailure(const FailingCall& c) {
  SCOPED_TRACE(c.where);
  const long arrays = zel_standalone::LiveArrays();
  const long blocks = zel_standalone::LiveBlocks();
  {
    std::vector<mxArray*> inputs = c.inputs();
    std::unique_ptr<AllocationLimit> limit;
    if (c.hostLimit != 0) limit.reset(new AllocationLimit(c.hostLimit));
    zel_standalone::Call call(c.nlhs, std::move(inputs));
    limit.reset();
    ASSERT_TRUE(call.failed()) << "the call succeeded";
    EXPECT_EQ(call.error().compare(0, c.message.size(), c.message), 0)
        << "reported: " << call.error();
  }
  EXPECT_EQ(zel_standalone::LiveArrays(), arrays) << "arrays left behind";
  EXPECT_EQ(zel_standalone::LiveBlocks(), blocks) << "mxCalloc blocks left behind";
}

// The host's own refusal, as the standalone layer words it.
constexpr const char* kHostOutOfMemory = "out of memory";

}  // namespace zel_leaks

#endif
