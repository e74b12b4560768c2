// Golden outputs: fixed calls of a plug-in whose outputs (labels, the bits
// of every log-likelihood, seeds, tables, affinities) are reduced to one
// 64-bit digest each and compared with the digest recorded from the plain
// form of every kernel. The same cases run in the native and the portable
// build (tests/CMakeLists.txt builds them twice) and with several thread
// counts, so a kernel, a build flag or a thread count that moves one bit of
// one output fails here.
//   ZEL_GOLDEN_PRINT=1 prints the digests a build computes.
#ifndef ZEL_TESTS_UNIT_GOLDEN_OUTPUTS_H
#define ZEL_TESTS_UNIT_GOLDEN_OUTPUTS_H

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/standalone_mx_testing.h"

namespace zel_golden {

using namespace zel_standalone;

// FNV-1a over the bytes of everything an output holds, shape included.
class Digest {
 public:
  void Bytes(const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
      state_ ^= bytes[i];
      state_ *= 1099511628211ull;
    }
  }
  void Size(uint64_t value) { Bytes(&value, sizeof value); }
  void Array(const mxArray* array) {
    Size(mxGetM(array));
    Size(mxGetN(array));
    if (mxIsCell(array)) {
      for (size_t i = 0; i < mxGetNumberOfElements(array); ++i)
        Array(mxGetCell(array, static_cast<mwIndex>(i)));
      return;
    }
    if (mxIsSparse(array)) {
      const size_t stored = static_cast<size_t>(mxGetJc(array)[mxGetN(array)]);
      Bytes(mxGetJc(array), (mxGetN(array) + 1) * sizeof(mwIndex));
      Bytes(mxGetIr(array), stored * sizeof(mwIndex));
    }
    const std::vector<double> values = Values(array);
    Bytes(values.data(), values.size() * sizeof(double));
  }
  uint64_t value() const { return state_; }

 private:
  uint64_t state_ = 14695981039346656037ull;
};

// A small reproducible source of test data.
class Lcg {
 public:
  explicit Lcg(uint64_t seed) : state_(seed * 2862933555777941757ull + 3037000493ull) {}
  double Uniform() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state_ >> 11) / 9007199254740992.0;
  }
  unsigned Below(unsigned limit) {
    return static_cast<unsigned>(Uniform() * limit) % limit;
  }

 private:
  uint64_t state_;
};

// A symmetric N x N affinity, column-major: every entry in (0.05, 1) for
// `stored` = 0, otherwise about `stored` entries per column (diagonal
// included) and zeros elsewhere.
inline std::vector<double> SymmetricAffinity(unsigned n, unsigned stored, uint64_t seed) {
  Lcg random(seed);
  std::vector<double> A(static_cast<size_t>(n) * n, 0.0);
  for (unsigned c = 0; c < n; ++c) {
    A[static_cast<size_t>(c) * n + c] = 0.5 + 0.5 * random.Uniform();
    if (stored == 0) {
      for (unsigned r = c + 1; r < n; ++r)
        A[static_cast<size_t>(c) * n + r] = A[static_cast<size_t>(r) * n + c] =
            0.05 + 0.95 * random.Uniform();
      continue;
    }
    for (unsigned t = 0; t + 1 < stored; t += 2) {
      const unsigned r = random.Below(n);
      A[static_cast<size_t>(c) * n + r] = A[static_cast<size_t>(r) * n + c] =
          0.05 + 0.95 * random.Uniform();
    }
  }
  return A;
}

// Labels 1..K in runs of `run` sites (1: independent), as a column.
inline std::vector<double> LabelsInRuns(unsigned n, unsigned K, unsigned run,
                                        uint64_t seed) {
  Lcg random(seed);
  std::vector<double> labels(n);
  double label = 1;
  for (unsigned i = 0; i < n; ++i) {
    if (i % run == 0) label = 1 + random.Below(K);
    labels[i] = label;
  }
  return labels;
}

inline std::vector<double> Ones(unsigned count, double value = 1.0) {
  return std::vector<double>(count, value);
}

struct GoldenCase {
  const char* name;
  int outputs;
  std::function<std::vector<mxArray*>()> inputs;
  uint64_t digest;
};

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// The digest of all outputs of one call, or 0 when it failed.
inline uint64_t CallDigest(const GoldenCase& golden) {
  Call call(golden.outputs, golden.inputs());
  EXPECT_FALSE(call.failed()) << call.error();
  if (call.failed()) return 0;
  Digest digest;
  for (int i = 0; i < golden.outputs; ++i) digest.Array(call.output(i));
  return digest.value();
}

// Every case with each thread count (empty: the default, one per core),
// quietly, dumping into a file of this process's own.
inline void ExpectGoldenOutputs(const std::vector<GoldenCase>& cases) {
  const bool print = std::getenv("ZEL_GOLDEN_PRINT") != nullptr;
  const ScopedEnvironment log("TOPICSEG_LOG", "quiet");
  const std::string dump = "/tmp/zel_golden_dump_" + std::to_string(getpid());
  const ScopedEnvironment dumpFile("TOPICSEG_DUMP_FILE", dump);
  for (const char* threads : {"1", "3", ""}) {
    const ScopedEnvironment threadCount("TOPICSEG_THREADS", threads);
    for (const GoldenCase& golden : cases) {
      SCOPED_TRACE(std::string(golden.name) + ", TOPICSEG_THREADS=" + threads);
      const uint64_t digest = CallDigest(golden);
      if (print)
        std::printf("%-40s threads=%-2s 0x%016llxull\n", golden.name, threads,
                    static_cast<unsigned long long>(digest));
      EXPECT_EQ(digest, golden.digest);
    }
  }
  unlink(dump.c_str());
}

}  // namespace zel_golden

#endif
