// The byte format the fuzz targets decode into a plug-in call, and the
// writer the seed-corpus generator encodes chosen calls with.
//
// Every byte read past the end of the input is 0, so any byte string is a
// call, and a short one is a call of small valid-looking inputs (byte 0
// picks the N-by-N shape and the value 1).
//
// Header, one byte each: requested outputs (% 7), inputs (% 14), the site
// counts N of images 1..3 (% 7 each), D (% 4), K (% 6), J (% 4).
// Then per input a kind byte (% 8):
//   0 dense double:   shape, one value byte per element
//   1 sparse double:  shape, one value byte per element (zeros not stored)
//   2 empty 0x0 double
//   3 cell:           cell shape, then each element as an input one level
//                     down (a cell two levels down is read as dense)
//   4 other class:    class byte (% 11), shape, one value byte per element
//   5 complex double: shape, two value bytes per element (real, imaginary)
//   6 missing:        inside a cell an element that holds no array; at the
//                     top level (where a host never passes one) a 1x1 double
//                     of one value byte
//   7 opaque class:   struct or function handle (byte % 2), shape
// A shape byte (% 12) is relative to the sizes: N-by-N, N-by-D, 1-by-K,
// K-by-1, N-by-1, 1-by-N, 1-by-1, 0-by-0, 0-by-1, 1-by-0, (N+1)-by-N, or
// m-by-n from the next two bytes (% 8 each). Inside a cell, element e takes
// the N of image e + 1 (image 1 past the third). A cell shape byte (% 8):
// 1-by-J (0..4), J-by-1, 1-by-(J+1), or m-by-n from two bytes (% 4 each).
// A value byte (% 20) indexes ValueTable().
#ifndef ZEL_TESTS_FUZZ_FUZZ_CASE_H
#define ZEL_TESTS_FUZZ_FUZZ_CASE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/standalone_mx.h"

namespace zel_fuzz {

enum Kind : uint8_t {
  kDense = 0,
  kSparse,
  kEmpty,
  kCell,
  kOtherClass,
  kComplex,
  kMissing,
  kOpaque,
  kKindCount
};

enum Shape : uint8_t {
  kNxN = 0,
  kNxD,
  k1xK,
  kKx1,
  kNx1,
  k1xN,
  k1x1,
  k0x0,
  k0x1,
  k1x0,
  kN1xN,
  kMxN,
  kShapeCount
};

enum CellShape : uint8_t { kCell1xJ = 0, kCellJx1 = 5, kCell1xJ1 = 6, kCellMxN = 7 };

// single, int8, uint8, int16, uint16, int32, uint32, int64, uint64,
// logical, char: the order of the class byte.
const std::vector<mxClassID>& OtherClasses();

// 1..5 first, so that valid calls are common, then the values that probe
// conversions and checks.
const std::vector<double>& ValueTable();

// The value byte of a value of the table (exact: -0 and NaN are told apart).
uint8_t ValueCode(double value);

struct Sizes {
  int sites[3] = {0, 0, 0};
  int dimension = 0;
  int topics = 0;
  int images = 0;
};

struct DecodeOptions {
  // The input (0-based) whose values are sweep counts: finite values above
  // 3 and below 2^32 are read as 3, so that a call stays in milliseconds
  // while the values the plug-in must refuse still reach it. -1: none.
  int sweepInput = -1;
};

// A decoded call. Owns its input arrays.
class DecodedCall {
 public:
  DecodedCall(const uint8_t* data, size_t size, const DecodeOptions& options);
  ~DecodedCall();
  DecodedCall(const DecodedCall&) = delete;
  DecodedCall& operator=(const DecodedCall&) = delete;

  int requestedOutputs() const { return requestedOutputs_; }
  const std::vector<const mxArray*>& inputs() const { return view_; }

 private:
  int requestedOutputs_ = 0;
  std::vector<mxArray*> inputs_;
  std::vector<const mxArray*> view_;
};

// Writes calls in the format above. Elements of a cell follow its
// BeginCell; the writer tracks which image each element belongs to.
class CaseWriter {
 public:
  CaseWriter(int requestedOutputs, int inputCount, const Sizes& sizes);

  void Dense(Shape shape, const std::vector<double>& values, int m = 0, int n = 0);
  void Sparse(Shape shape, const std::vector<double>& values, int m = 0, int n = 0);
  void Empty();
  void BeginCell(CellShape shape, int m = 0, int n = 0);
  void OtherClass(mxClassID classId, Shape shape, const std::vector<double>& values,
                  int m = 0, int n = 0);
  void Complex(Shape shape, const std::vector<double>& real,
               const std::vector<double>& imaginary, int m = 0, int n = 0);
  void Missing(double topLevelValue = 1.0);
  void Opaque(bool functionHandle, Shape shape, int m = 0, int n = 0);

  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void ShapeBytes(Shape shape, int m, int n);
  size_t ElementCount(Shape shape, int m, int n) const;
  void Values(const std::vector<double>& values, size_t count);
  void ElementWritten();
  int CurrentSites() const;

  Sizes sizes_;
  std::vector<uint8_t> bytes_;
  // Open cells: elements left and the index of the next element.
  struct OpenCell {
    size_t left;
    size_t next;
  };
  std::vector<OpenCell> cells_;
};

}  // namespace zel_fuzz

#endif
