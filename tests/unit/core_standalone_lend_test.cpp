// Lent arrays of the standalone layer: the plug-ins read the caller's data
// in place, a duplicate owns a copy, and destroying the array leaves the
// data alone.
#include <vector>

#include <gtest/gtest.h>

#include "base/standalone_mx_lend.h"
#include "base/standalone_mx_testing.h"

namespace {

using zel_standalone::LendDenseMatrix;
using zel_standalone::LendSparseMatrix;

TEST(StandaloneLend, DenseDataAreReadInPlaceAndDuplicatesOwnACopy) {
  std::vector<double> values = {1, 2, 3, 4, 5, 6};
  // Baseline taken before anything is lent, so the comparison at the end counts just this test's
  // two arrays; one left undestroyed would make the numbers differ.
  const long arrays = zel_standalone::LiveArrays();
  mxArray* lent = LendDenseMatrix(2, 3, values.data());
  EXPECT_EQ(mxGetPr(lent), values.data());
  EXPECT_EQ(mxGetM(lent), 2u);
  EXPECT_EQ(mxGetN(lent), 3u);
  EXPECT_EQ(mxGetNzmax(lent), 6);
  EXPECT_EQ(mxGetScalar(lent), 1.0);
  EXPECT_FALSE(mxIsSparse(lent));

  mxArray* copy = mxDuplicateArray(lent);
  EXPECT_NE(mxGetPr(copy), values.data());
  // Written through the caller's vector after duplication: the lent array must now read 9, while
  // the copy still holds the 1 it took.
  values[0] = 9;
  EXPECT_EQ(zel_standalone::Values(copy), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(mxGetScalar(lent), 9.0);

  mxDestroyArray(lent);
  mxDestroyArray(copy);
  EXPECT_EQ(values, (std::vector<double>{9, 2, 3, 4, 5, 6}));
  EXPECT_EQ(zel_standalone::LiveArrays(), arrays);
}

TEST(StandaloneLend, SparseDataAreReadInPlaceAndDuplicatesOwnACopy) {
  // [0 2; 1 0; 0 3] in compressed columns.
  std::vector<double> values = {1, 2, 3};
  std::vector<mwIndex> rows = {1, 0, 2};
  // Column c holds entries starts[c] up to, not including, starts[c + 1]: column 0 has entry 0 (1
  // in row 1), column 1 entries 1 and 2 (2 in row 0, 3 in row 2). No entry count is passed when
  // lending, so the 3 expected from mxGetNzmax comes from the last start.
  std::vector<mwIndex> starts = {0, 1, 3};
  mxArray* lent = LendSparseMatrix(3, 2, values.data(), rows.data(), starts.data());
  EXPECT_TRUE(mxIsSparse(lent));
  EXPECT_EQ(mxGetPr(lent), values.data());
  EXPECT_EQ(mxGetIr(lent), rows.data());
  EXPECT_EQ(mxGetJc(lent), starts.data());
  EXPECT_EQ(mxGetNzmax(lent), 3);
  EXPECT_EQ(mxGetScalar(lent), 0.0);  // element (0, 0) is not stored

  mxArray* copy = mxDuplicateArray(lent);
  EXPECT_NE(mxGetIr(copy), rows.data());
  // Both lengths are 3 for different reasons: one row index per stored value, but one start per
  // column plus the closing one.
  EXPECT_EQ(std::vector<mwIndex>(mxGetIr(copy), mxGetIr(copy) + 3), rows);
  EXPECT_EQ(std::vector<mwIndex>(mxGetJc(copy), mxGetJc(copy) + 3), starts);
  EXPECT_EQ(zel_standalone::Values(copy), values);
  // The vectors still free their own storage at scope end, so destroying the lent array must not.
  mxDestroyArray(lent);
  mxDestroyArray(copy);
}

TEST(StandaloneLend, AnEmptyMatrixHasNoData) {
  mxArray* dense = LendDenseMatrix(0, 0, nullptr);
  EXPECT_EQ(mxGetPr(dense), nullptr);
  EXPECT_EQ(mxGetScalar(dense), 0.0);
  // Even without entries, one column needs two starts; values and row indices may then be null.
  const std::vector<mwIndex> starts = {0, 0};
  mxArray* sparse = LendSparseMatrix(4, 1, nullptr, nullptr, starts.data());
  EXPECT_EQ(mxGetNzmax(sparse), 0);
  EXPECT_EQ(mxGetScalar(sparse), 0.0);
  mxArray* copy = mxDuplicateArray(sparse);
  EXPECT_EQ(mxGetJc(copy)[1], 0);
  mxDestroyArray(dense);
  mxDestroyArray(sparse);
  mxDestroyArray(copy);
}

}  // namespace
