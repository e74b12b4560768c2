// The error paths of the multi-image gateway, shared by the leak tests of
// its three builds: each must release the samplers already set up, the
// shared table and totals, and the outputs already reserved.
#ifndef ZEL_TESTS_UNIT_MULTI_IMAGE_LEAK_CASES_H
#define ZEL_TESTS_UNIT_MULTI_IMAGE_LEAK_CASES_H

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "gateway_leak_check.h"
#include "sampler/zel_messages.h"

namespace zel_leaks {

namespace msg = zel_messages;

// Inputs of one image: three sites (or two), words 1..3 of V = 3.
inline std::vector<mxArray*> ImageInputs(bool small) {
  using namespace zel_standalone;
  if (small)
    return {DenseMatrix(2, 2, {1, .5, .5, 1}),
            DenseMatrix(2, 2, {1, 2, 3, 4}),
            Row({1, 1}),
            nullptr,
            Column({1, 2}),
            Column({0, 0}),
            Row({.5, .5}),
            Column({1, 3}),
            Scalar(3),
            Scalar(.5),
            Scalar(5)};
  return {DenseMatrix(3, 3, {1, .5, .5, .5, 1, .5, .5, .5, 1}),
          DenseMatrix(3, 2, {1, 2, 3, 4, 5, 1}),
          Row({1, 1}),
          nullptr,
          Column({1, 2, 1}),
          Column({0, 0, 2}),
          Row({.5, .5}),
          Column({1, 2, 3}),
          Scalar(3),
          Scalar(.5),
          Scalar(6)};
}

// Two images; `change(image, inputs)` may replace that image's inputs
// before they go into the cells. NI is shared: [1 2].
template <typename Change>
std::vector<mxArray*> TwoImages(Change change, mxArray* NI = nullptr) {
  std::vector<std::vector<mxArray*>> images = {ImageInputs(false), ImageInputs(true)};
  for (size_t i = 0; i < images.size(); ++i) change(i, images[i]);
  std::vector<mxArray*> inputs;
  for (size_t j = 0; j < images[0].size(); ++j) {
    if (j == 3) {
      inputs.push_back(NI != nullptr ? NI : zel_standalone::Row({1, 2}));
      continue;
    }
    inputs.push_back(zel_standalone::CellRow({images[0][j], images[1][j]}));
  }
  return inputs;
}

inline std::vector<mxArray*> TwoImages() {
  return TwoImages([](size_t, std::vector<mxArray*>&) {});
}

inline void Set(std::vector<mxArray*>& inputs, size_t at, mxArray* input) {
  mxDestroyArray(inputs[at]);
  inputs[at] = input;
}

// Planted for one call: a directory where the dump file goes, which no
// file can replace. Whatever dump file was there is a previous call's
// output and is removed.
class DumpPathBlocked {
 public:
  DumpPathBlocked() {
    unlink(kPath);
    planted_ = mkdir(kPath, 0755) == 0;
  }
  ~DumpPathBlocked() {
    if (planted_) rmdir(kPath);
  }
  DumpPathBlocked(const DumpPathBlocked&) = delete;
  DumpPathBlocked& operator=(const DumpPathBlocked&) = delete;
  bool planted() const { return planted_; }

 private:
  static constexpr const char* kPath = "/tmp/sample_stater.dat";
  bool planted_ = false;
};

// `lda`: the visual-words-only build, which cannot sweep an image without
// words at all.
inline std::vector<FailingCall> MultiImageFailures(bool lda) {
  using namespace zel_standalone;
  return {
      {"empty cell element", 4,
       [] {
         return TwoImages([](size_t i, std::vector<mxArray*>& in) {
           if (i == 1) Set(in, 5, nullptr);
         });
       },
       msg::kEmptyCellElement},
      // Image 1 is set up when image 2's set-up fails.
      {"second image's labels", 4,
       [] {
         return TwoImages([](size_t i, std::vector<mxArray*>& in) {
           if (i == 1) Set(in, 4, Column({0, 1}));
         });
       },
       msg::kInvalidLabelC},
      {"topic counts differ", 4,
       [] {
         return TwoImages([](size_t i, std::vector<mxArray*>& in) {
           if (i == 1) {
             Set(in, 2, Row({1, 1, 1}));
             Set(in, 6, Row({.5, .5, .5}));
           }
         });
       },
       msg::kTopicCountsDiffer},
      {"dictionary sizes differ", 4,
       [] {
         return TwoImages([](size_t i, std::vector<mxArray*>& in) {
           if (i == 1) Set(in, 8, Scalar(4));
         });
       },
       msg::kDictionarySizesDiffer},
      {"words missing", 4,
       [] {
         return TwoImages([](size_t i, std::vector<mxArray*>& in) {
           if (i == 1) Set(in, 7, Empty());
         });
       },
       msg::kWordsMissing},
      {"table too large", 4,
       [] {
         return TwoImages(
             [](size_t, std::vector<mxArray*>& in) { Set(in, 8, Scalar(2147483648.0)); });
       },
       msg::kTableTooLarge},
      // Outputs 1 and 2 are reserved and sample 1 collected when the log-
      // likelihood fails on a zero pseudo-count.
      {"log-likelihood", 4,
       [] {
         return TwoImages([](size_t, std::vector<mxArray*>& in) {
           Set(in, 2, Row({0, 0}));
         });
       },
       "Error in function"},
      // The first image has no words, so no table is attached; the second
      // image's sweep fails after the outputs are reserved.
      {"sweep", 4,
       [] {
         return TwoImages([](size_t i, std::vector<mxArray*>& in) {
           if (i == 0) Set(in, 7, Empty());
         });
       },
       lda ? msg::kNoWordsInLda : msg::kTopicTablesNotReady},
  };
}

// Whether a temporary file of the dump is left in /tmp.
inline bool DumpDraftLeft() {
  FILE* listing = popen("ls /tmp | grep -c '^sample_stater\\.dat\\.'", "r");
  if (listing == nullptr) return false;
  int count = 0;
  const bool read = fscanf(listing, "%d", &count) == 1;
  pclose(listing);
  return read && count > 0;
}

// The tests of one build: every failure above, the dump file that cannot be
// replaced, and the host refusing an output.
#define ZEL_MULTI_IMAGE_LEAK_TESTS(Suite, lda)                                 \
  TEST(Suite, EveryFailureReleasesSamplersTableAndOutputs) {                   \
    for (const zel_leaks::FailingCall& c : zel_leaks::MultiImageFailures(lda)) \
      zel_leaks::ExpectCleanFailure(c);                                        \
  }                                                                            \
  TEST(Suite, UnwritableDumpFileReleasesEverything) {                          \
    zel_leaks::DumpPathBlocked blocked;                                        \
    ASSERT_TRUE(blocked.planted());                                            \
    zel_leaks::ExpectCleanFailure({"dump file", 4,                             \
                                   [] { return zel_leaks::TwoImages(); },      \
                                   zel_messages::kDumpFile});                  \
    EXPECT_FALSE(zel_leaks::DumpDraftLeft());                                  \
  }                                                                            \
  TEST(Suite, HostRefusingAnOutputReleasesTheSamplers) {                       \
    zel_leaks::ExpectCleanFailure(                                             \
        {"labels output", 4,                                                   \
         [] {                                                                  \
           return zel_leaks::TwoImages(                                        \
               [](size_t, std::vector<mxArray*>&) {},                          \
               zel_standalone::Row(std::vector<double>(200, 0.0)));            \
         },                                                                    \
         zel_leaks::kHostOutOfMemory, 2048});                                  \
  }

}  // namespace zel_leaks

#endif
