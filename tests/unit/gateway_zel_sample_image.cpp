// The single-image plug-in called through the standalone host: which output
// slots a call fills, and that a failed call, wherever it fails, leaves no
// array behind and nothing in the host's slots.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/standalone_mx_testing.h"
#include "sampler/zel_messages.h"

namespace {

namespace msg = zel_messages;
using namespace zel_standalone;

// Two blocks of two sites.
mxArray* BlockAffinity() {
  return DenseMatrix(4, 4, {0, .9, .1, .1, .9, 0, .1, .1, .1, .1, 0, .9, .1, .1, .9, 0});
}

// A, X, alpha, NI, C, si, lambda, words, V, Eta, seed with the given
// replacements; positions past `count` are dropped.
std::vector<mxArray*> Inputs(size_t count,
                             std::vector<std::pair<size_t, mxArray*>> changes = {}) {
  std::vector<mxArray*> inputs = {BlockAffinity(), Empty(),   Row({1, 1}), Row({1, 2}),
                                  Empty(),         Empty(),   Row({0, 0}), Empty(),
                                  Scalar(0),       Scalar(0), Scalar(7)};
  for (auto& change : changes) {
    mxDestroyArray(inputs[change.first]);
    inputs[change.first] = change.second;
  }
  for (size_t i = count; i < inputs.size(); ++i) mxDestroyArray(inputs[i]);
  inputs.resize(count);
  return inputs;
}

// Calls mexFunction directly, so the slots can be inspected as the plug-in
// left them. Returns the error text, or "" on success.
std::string Invoke(int nlhs, const std::vector<mxArray*>& inputs,
                   std::vector<mxArray*>& slots) {
  std::vector<const mxArray*> in(inputs.begin(), inputs.end());
  try {
    mexFunction(nlhs, slots.data(), static_cast<int>(in.size()), in.data());
  } catch (const MexError& error) {
    return error.what();
  }
  return "";
}

void Destroy(std::vector<mxArray*>& arrays) {
  for (mxArray*& array : arrays) {
    mxDestroyArray(array);
    array = nullptr;
  }
}

struct FailureCase {
  const char* where;
  int nlhs;
  std::function<std::vector<mxArray*>()> inputs;
  std::string message;  // a prefix of the reported text
};

TEST(ZelSampleImageGateway, FailedCallsLeaveNoArraysAndEmptySlots) {
  const std::vector<FailureCase> cases = {
      {"argument check", 3, [] { return Inputs(3); }, msg::kWrongInputCount},
      {"argument mend", 3,
       [] {
         return Inputs(11, {{10, Scalar(1e19)}});
       },
       msg::kBadSeed},
      {"setter text", 3,
       [] {
         return Inputs(5, {{4, Column({1, 0, 1, 2})}});
       },
       msg::kInvalidLabelC},
      {"sweep text", 3,
       [] {
         return Inputs(10, {{7, Column({1, 2, 1, 2})}, {8, Scalar(2)}});
       },
       msg::kTopicTablesNotReady},
      // Boost.Math's pole error: a standard exception, reported by what().
      {"log-likelihood exception", 2,
       [] {
         return Inputs(4, {{2, Row({0, 1})}});
       },
       "Error in function"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.where);
    const long arrays = LiveArrays();
    const long blocks = LiveBlocks();
    std::vector<mxArray*> inputs = c.inputs();
    std::vector<mxArray*> slots(3, nullptr);
    const std::string error = Invoke(c.nlhs, inputs, slots);
    EXPECT_EQ(error.compare(0, c.message.size(), c.message), 0) << error;
    for (const mxArray* slot : slots) EXPECT_EQ(slot, nullptr);
    Destroy(slots);
    Destroy(inputs);
    EXPECT_EQ(LiveArrays(), arrays);
    EXPECT_EQ(LiveBlocks(), blocks);
  }
}

TEST(ZelSampleImageGateway, FillsOnlyTheRequestedOutputs) {
  // The host always offers the first slot, even when no output is asked for.
  const std::vector<std::vector<bool>> filled = {{true, false, false},
                                                 {true, false, false},
                                                 {true, true, false},
                                                 {true, true, true}};
  for (int nlhs = 0; nlhs <= 3; ++nlhs) {
    SCOPED_TRACE(nlhs);
    const long arrays = LiveArrays();
    std::vector<mxArray*> inputs = Inputs(11);
    std::vector<mxArray*> slots(3, nullptr);
    ASSERT_EQ(Invoke(nlhs, inputs, slots), "");
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(slots[i] != nullptr, filled[nlhs][i]);
    EXPECT_EQ(mxGetM(slots[0]), 4u);
    EXPECT_EQ(mxGetN(slots[0]), 2u);
    if (slots[1]) {
      EXPECT_EQ(mxGetN(slots[1]), 2u);
    }
    if (slots[2]) {
      EXPECT_EQ(Values(slots[2]), std::vector<double>{7});
    }
    Destroy(slots);
    Destroy(inputs);
    EXPECT_EQ(LiveArrays(), arrays);
  }
}

}  // namespace
