// Golden outputs of zel_sample_images. Without words the images are swept
// apart from each other, so these calls also check that the thread count
// changes nothing.
#include "multi_image_golden_cases.h"

namespace {

using namespace zel_golden;

TEST(ZelSampleImagesGolden, OutputsMatchTheRecordedDigests) {
  ImageSet words{{60, 45, 80}, 4};
  words.V = 9;
  words.dimension = 2;
  ImageSet apart{{70, 30, 90, 50, 40, 65, 20, 55}, 5};
  apart.dimension = 2;
  apart.pinned = true;
  ImageSet plain{{120, 200}, 10};
  ImageSet sparse{{600, 900, 300}, 6};
  sparse.stored = 8;
  ImageSet one{{64}, 3};
  one.dimension = 3;
  ExpectGoldenOutputs({
      ListCase("three images with words and X", words, 0x4f9362bb544d89d3ull),
      ListCase("eight images apart, X, pinned", apart, 0x06ebc9d218ada38bull),
      ListCase("two dense images K=10", plain, 0x9d686d4b294e9adfull),
      ListCase("three sparse images K=6", sparse, 0x2a354c4b2147c5baull),
      ListCase("one image with X", one, 0x300f2ad61db5a3daull),
  });
}

}  // namespace
