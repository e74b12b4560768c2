// Interrupts of a multi-image call whose images sweep on worker threads.
#include "interrupt_check.h"
#include "multi_image_golden_cases.h"

namespace {

TEST(Interrupts, EndAMultiImageCallWithTheWorkersJoinedAndNothingLeft) {
  zel_golden::ImageSet images{{200, 150, 300, 120}, 4};
  images.dimension = 2;
  images.NI = {5, 30};
  for (unsigned threads : {1u, 4u})
    for (int polls : {0, 1, 3}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", polls " +
                   std::to_string(polls));
      zel_test::ExpectInterrupted(ZelSampleImages, 4, zel_golden::ListInputs(images),
                                  threads, polls);
    }
}

}  // namespace
