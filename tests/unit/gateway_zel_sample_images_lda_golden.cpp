// Golden outputs of zel_sample_images_lda, the visual-words-only build.
#include "multi_image_golden_cases.h"

namespace {

using namespace zel_golden;

// Compares three calls that differ in image sizes, topic count and V, one of them pinned and one
// with a dimension set, with their recorded digests under each thread count ExpectGoldenOutputs
// tries.
TEST(ZelSampleImagesLdaGolden, OutputsMatchTheRecordedDigests) {
  ImageSet ten{{300, 250, 400, 150}, 10};
  ten.V = 40;
  ImageSet fifty{{500, 350}, 50};
  fifty.V = 120;
  fifty.pinned = true;
  ImageSet three{{80, 90}, 3};
  three.V = 5;
  three.dimension = 2;
  ExpectGoldenOutputs({
      ListCase("four images K=10", ten, 0xe638d2b38fbfb479ull),
      ListCase("two images K=50 pinned", fifty, 0xeb118062466ffe4aull),
      ListCase("two images K=3 with X", three, 0xcefb8625be935611ull),
  });
}

}  // namespace
