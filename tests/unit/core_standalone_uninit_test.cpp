// An uninitialised matrix of the standalone layer is only reserved when it
// is created: its pages are first touched by the plug-in that writes it,
// on its worker threads, between its polls for an interrupt. Zeroing it on
// the calling thread would hold a call with several large outputs (five
// 7000-by-7000 matrices of neighbour_affinity take 2 GB) for about a second
// without a look for Ctrl-C.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/standalone_mx.h"
#include "base/standalone_mx_testing.h"

namespace {

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6));
  return -1;
}

TEST(StandaloneUninit, CreatingAnUninitialisedMatrixTouchesNoneOfItsMemory) {
  constexpr mwSize kRows = 8192, kColumns = 4096;  // 256 MB of doubles
  constexpr long kMatrixKb = kRows * kColumns * 8 / 1024;
  const long arrays = zel_standalone::LiveArrays();
  const long before = ResidentKb();
  ASSERT_GT(before, 0);
  mxArray* matrix = mxCreateUninitNumericMatrix(kRows, kColumns, mxDOUBLE_CLASS, mxREAL);
  const long created = ResidentKb();
  double* values = mxGetPr(matrix);
  for (mwSize i = 0; i < kRows * kColumns; ++i) values[i] = 1.0;
  const long written = ResidentKb();
  mxDestroyArray(matrix);

  EXPECT_LT(created - before, kMatrixKb / 8) << "kB resident after the creation";
  // The measure sees the pages once they are written.
  EXPECT_GT(written - before, kMatrixKb / 2);
  EXPECT_EQ(zel_standalone::LiveArrays(), arrays);
}

// The zeroed forms stay zero.
TEST(StandaloneUninit, NumericAndDoubleMatricesAreCreatedZero) {
  for (mxArray* matrix : {mxCreateNumericMatrix(300, 200, mxDOUBLE_CLASS, mxREAL),
                          mxCreateDoubleMatrix(300, 200, mxCOMPLEX)}) {
    for (double value : zel_standalone::Values(matrix)) ASSERT_EQ(value, 0.0);
    if (mxIsComplex(matrix)) {
      for (size_t i = 0; i < 300 * 200; ++i) ASSERT_EQ(mxGetPi(matrix)[i], 0.0);
    }
    mxDestroyArray(matrix);
  }
}

}  // namespace
