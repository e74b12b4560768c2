// zel_sample_images with the images on worker threads: whatever the
// thread count, the same outputs, the same log lines in the same order and
// the same error, also when a refit or a log-likelihood fails in several
// images at once.
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "multi_image_golden_cases.h"

namespace {

using namespace zel_golden;

struct CallRecord {
  bool failed;
  std::string error;
  uint64_t digest;
  std::string log;  // with the processor times blanked out
};

// The log with each "Total time: t" line's t (processor seconds) left out.
std::string WithoutTimes(const std::string& log) {
  const std::string mark = "Total time: ";
  std::string kept;
  size_t from = 0;
  for (size_t at; (at = log.find(mark, from)) != std::string::npos;) {
    kept.append(log, from, at + mark.size() - from);
    from = log.find('\n', at);
    if (from == std::string::npos) return kept;
  }
  return kept + log.substr(from);
}

// One call with TOPICSEG_THREADS = threads, its log read back from a file.
CallRecord CallWithThreads(const char* threads, int outputs,
                           const std::function<std::vector<mxArray*>()>& inputs) {
  const std::string path = "/tmp/zel_threads_log_" + std::to_string(getpid());
  unlink(path.c_str());
  CallRecord run;
  {
    const ScopedEnvironment log("TOPICSEG_LOG", path);
    const ScopedEnvironment dump("TOPICSEG_DUMP_FILE", path + ".dump");
    const ScopedEnvironment count("TOPICSEG_THREADS", threads);
    Call call(outputs, inputs());
    run.failed = call.failed();
    run.error = call.error();
    Digest digest;
    for (int i = 0; !run.failed && i < outputs; ++i) digest.Array(call.output(i));
    run.digest = digest.value();
  }
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  run.log = WithoutTimes(text.str());
  unlink(path.c_str());
  unlink((path + ".dump").c_str());
  return run;
}

// Replaces input `at` by a cell row of one array per image.
void ReplaceCells(std::vector<mxArray*>& in, size_t at,
                  const std::vector<mxArray*>& cells) {
  mxDestroyArray(in[at]);
  in[at] = CellRow(cells);
}

// Images without words, with observations of dimension `dimension` and
// every topic present at the start; with D = 6 a topic that loses its last
// site in a sweep has a covariance whose determinant is too small, and the
// refit ends the call (the small images lose one soonest).
std::vector<mxArray*> Images(unsigned dimension, const std::vector<double>& alpha) {
  ImageSet set{{40, 30, 35, 25, 30, 20}, 3};
  set.dimension = dimension;
  set.NI = {2, 0, 10, 10, 10};
  std::vector<mxArray*> in = ListInputs(set);
  std::vector<mxArray*> alphas, labels;
  for (unsigned n : set.sizes) {
    alphas.push_back(Row(alpha));
    std::vector<double> cyclic(n);
    for (unsigned i = 0; i < n; ++i) cyclic[i] = 1 + i % 3;
    labels.push_back(Column(cyclic));
  }
  ReplaceCells(in, 2, alphas);
  ReplaceCells(in, 4, labels);
  return in;
}

TEST(ZelSampleImagesThreads, OutputsLogAndErrorsDoNotDependOnTheThreadCount) {
  const struct {
    const char* name;
    int outputs;
    std::function<std::vector<mxArray*>()> inputs;
    bool fails;
  } cases[] = {
      {"refits that succeed", 4,
       [] {
         return Images(2, {1, 1, 1});
       },
       false},
      {"refits that fail in several images", 4,
       [] {
         return Images(6, {1, 1, 1});
       },
       true},
      {"log-likelihoods that fail", 2,
       [] {
         return Images(2, {1, 0, 1});
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CallRecord serial = CallWithThreads("1", c.outputs, c.inputs);
    EXPECT_EQ(serial.failed, c.fails) << serial.error;
    for (const char* threads : {"2", "3", "5", "16"}) {
      SCOPED_TRACE(std::string("TOPICSEG_THREADS=") + threads);
      const CallRecord parallel = CallWithThreads(threads, c.outputs, c.inputs);
      EXPECT_EQ(parallel.failed, serial.failed);
      EXPECT_EQ(parallel.error, serial.error);
      EXPECT_EQ(parallel.digest, serial.digest);
      EXPECT_EQ(parallel.log, serial.log);
    }
  }
}

}  // namespace
