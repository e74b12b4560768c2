// zel_sample_images through the standalone host, for what Octave code
// cannot produce: a cell element that holds no array (Octave fills every
// element of a cell array with one).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/standalone_mx_testing.h"
#include "sampler/zel_messages.h"

namespace {

namespace msg = zel_messages;
using namespace zel_standalone;

// Two images of 3 and 2 sites, K = 2, V = 3, every input given.
std::vector<mxArray*> TwoImages() {
  return {CellRow({DenseMatrix(3, 3, {1, .5, .2, .5, 1, .3, .2, .3, 1}),
                   DenseMatrix(2, 2, {1, .4, .4, 1})}),
          CellRow({Empty(), Empty()}),
          CellRow({Row({1, 1}), Row({1, 1})}),
          Row({1, 2}),
          CellRow({Empty(), Empty()}),
          CellRow({Empty(), Empty()}),
          CellRow({Row({0, 0}), Row({0, 0})}),
          CellRow({Column({1, 2, 3}), Column({3, 1})}),
          CellRow({Scalar(3), Scalar(3)}),
          CellRow({Scalar(.5), Scalar(.5)}),
          CellRow({Scalar(1), Scalar(2)})};
}

// Puts `value` in element `image` of the cell array at position `at`; a
// null value leaves the element without an array.
std::vector<mxArray*> WithElement(size_t at, size_t image, mxArray* value) {
  std::vector<mxArray*> inputs = TwoImages();
  mxArray* cell = inputs.at(at);
  mxSetCell(cell, static_cast<mwIndex>(image), value);
  return inputs;
}

// The per-image check would read the missing array; the call is refused
// first, for any position and any image.
TEST(ZelSampleImages, ACellElementWithoutAnArrayIsRefused) {
  const struct {
    size_t at;
    size_t image;
  } cases[] = {{0, 0}, {0, 1}, {1, 1}, {7, 0}, {10, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("input " + std::to_string(c.at + 1) + ", image " +
                 std::to_string(c.image + 1));
    Call call(1, WithElement(c.at, c.image, nullptr));
    ASSERT_TRUE(call.failed());
    EXPECT_EQ(call.error(), msg::kEmptyCellElement);
  }
}

}  // namespace
