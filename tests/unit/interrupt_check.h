// An interrupt noticed by the calling thread while worker threads hold
// part of the work: the body ends with zel::Interrupted, every worker is
// joined, and nothing the call made is left behind.
#ifndef ZEL_TESTS_UNIT_INTERRUPT_CHECK_H
#define ZEL_TESTS_UNIT_INTERRUPT_CHECK_H

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gateways/plugin_bodies.h"
#include "base/zel_log.h"
#include "base/standalone_mx_testing.h"

namespace zel_test {

// A context whose poll throws once it has been called `polls` times.
inline zel::CallContext InterruptingContext(unsigned threads, int& polls,
                                            NullLogBuffer& quiet) {
  zel::CallContext context;
  context.log = &quiet;
  context.dumpPath = "/tmp/zel_interrupt_dump_" + std::to_string(getpid());
  context.threads = threads;
  context.pollInterrupt = [&polls] {
    if (--polls < 0) throw zel::Interrupted();
  };
  return context;
}

// Calls `body` on `inputs` (which it frees) with such a context.
inline void ExpectInterrupted(zel::PluginBody body, int nlhs,
                              std::vector<mxArray*> inputs, unsigned threads, int polls) {
  const long arrays = zel_standalone::LiveArrays();
  NullLogBuffer quiet;
  const zel::CallContext context = InterruptingContext(threads, polls, quiet);
  std::vector<const mxArray*> in(inputs.begin(), inputs.end());
  std::vector<mxArray*> out(nlhs, nullptr);
  EXPECT_THROW(body(nlhs, out.data(), static_cast<int>(in.size()), in.data(), context),
               zel::Interrupted);
  for (mxArray* slot : out) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(zel_standalone::LiveArrays(), arrays);
  for (mxArray* input : inputs) mxDestroyArray(input);
  unlink(context.dumpPath.c_str());
}

}  // namespace zel_test

#endif
