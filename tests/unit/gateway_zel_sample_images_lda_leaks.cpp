// Every error path of zel_sample_images_lda releases the samplers already set up, the
// shared word-by-topic table and totals, and the outputs already reserved.
#include "multi_image_leak_cases.h"

namespace {

ZEL_MULTI_IMAGE_LEAK_TESTS(ZelSampleImagesLdaLeaks, true)

}  // namespace
