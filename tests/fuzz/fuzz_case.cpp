/*
 * Turns any byte string into the argument list of one MEX call, and writes byte strings that
 * decode to a chosen call. DecodedCall reads eight header bytes (outputs, inputs, three site
 * counts, dimension, topics, images), then has a Decoder build each input from a kind byte, its
 * shape and its values, all taken from one ByteReader. CaseWriter emits the same bytes in the same
 * order. Both directions share the shape rules and the two tables, so a change to what one side
 * reads or writes needs the same change on the other.
 */
#include "fuzz_case.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace zel_fuzz {
namespace {

// Inputs sit at depth 0 and a cell's elements one deeper, so a cell may hold cells, but the
// elements of those inner cells are at depth 2 and can't be cells themselves.
constexpr int kMaxDepth = 2;

struct Dims {
  mwSize m;
  mwSize n;
};

// Only the default case uses m and n; the named shapes follow from the sizes alone. With 3 sites,
// kN1xN gives 4 by 3, one row more than the matching kNxN.
Dims Resolve(Shape shape, int sites, const Sizes& sizes, int m, int n) {
  const mwSize N = sites;
  switch (shape) {
    case kNxN:
      return {N, N};
    case kNxD:
      return {N, sizes.dimension};
    case k1xK:
      return {1, sizes.topics};
    case kKx1:
      return {sizes.topics, 1};
    case kNx1:
      return {N, 1};
    case k1xN:
      return {1, N};
    case k1x1:
      return {1, 1};
    case k0x0:
      return {0, 0};
    case k0x1:
      return {0, 1};
    case k1x0:
      return {1, 0};
    case kN1xN:
      return {N + 1, N};
    default:
      return {m, n};
  }
}

// Codes 0 to 4 all mean one row of J cells, so five of the eight remainders the decoder can draw
// give a cell with one element per image.
Dims ResolveCell(CellShape shape, const Sizes& sizes, int m, int n) {
  const mwSize J = sizes.images;
  if (shape <= 4) return {1, J};
  if (shape == kCellJx1) return {J, 1};
  if (shape == kCell1xJ1) return {1, J + 1};
  return {m, n};
}

// The first three elements have site counts of their own; from the fourth on, the first count is
// used again, which keeps the index within the three.
int SitesOfElement(const Sizes& sizes, size_t element) {
  return sizes.sites[element < 3 ? element : 0];
}

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Past the end each read gives 0 and the position stays put, so a string cut short anywhere
  // still decodes. The loops end regardless, because their counts are remainders of single bytes.
  uint8_t Next() { return position_ < size_ ? data_[position_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

struct ArrayDeleter {
  void operator()(mxArray* array) const { mxDestroyArray(array); }
};
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

// The bounds are compared as doubles and inclusively, because a cast of an out-of-range value is
// undefined. For int64_t the maximum 2^63 - 1 rounds up to 2^63 as a double, so >= also stops 2^63
// itself, which would not fit.
template <typename T>
T Saturate(double value) {
  if (std::isnan(value)) return 0;
  const double low = static_cast<double>(std::numeric_limits<T>::lowest());
  const double high = static_cast<double>(std::numeric_limits<T>::max());
  if (value <= low) return std::numeric_limits<T>::lowest();
  if (value >= high) return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}

template <typename T>
void Store(void* data, size_t index, T value) {
  // Copying the bytes lets one untyped buffer take every element type without an aliasing or
  // alignment assumption.
  std::memcpy(static_cast<unsigned char*>(data) + index * sizeof(T), &value, sizeof(T));
}

// Converts as a host's class conversion does: saturating, NaN to 0.
void StoreAs(mxClassID classId, void* data, size_t index, double value) {
  switch (classId) {
    case mxSINGLE_CLASS:
      Store<float>(data, index, static_cast<float>(value));
      break;
    case mxINT8_CLASS:
      Store(data, index, Saturate<int8_t>(value));
      break;
    case mxUINT8_CLASS:
      Store(data, index, Saturate<uint8_t>(value));
      break;
    case mxINT16_CLASS:
      Store(data, index, Saturate<int16_t>(value));
      break;
    case mxUINT16_CLASS:
      Store(data, index, Saturate<uint16_t>(value));
      break;
    case mxCHAR_CLASS:
      // Characters are stored as 16-bit units, so they take the same path as uint16.
      Store(data, index, Saturate<uint16_t>(value));
      break;
    case mxINT32_CLASS:
      Store(data, index, Saturate<int32_t>(value));
      break;
    case mxUINT32_CLASS:
      Store(data, index, Saturate<uint32_t>(value));
      break;
    case mxINT64_CLASS:
      Store(data, index, Saturate<int64_t>(value));
      break;
    case mxUINT64_CLASS:
      Store(data, index, Saturate<uint64_t>(value));
      break;
    case mxLOGICAL_CLASS:
      // NaN compares unequal to 0 and is therefore stored as 1 here, unlike in the integer
      // classes.
      Store<uint8_t>(data, index, value != 0.0 ? 1 : 0);
      break;
    default:
      break;
  }
}

// Builds one top-level input and, by recursion, whatever cells it contains. The reader is held by
// reference, so its position carries over from one Decoder to the next; reader and sizes must
// outlive it.
class Decoder {
 public:
  Decoder(ByteReader& reader, const Sizes& sizes, bool sweepCounts)
      : reader_(reader), sizes_(sizes), sweepCounts_(sweepCounts) {}

  // An input at the given cell depth for the image whose N it takes; may
  // return null only inside a cell.
  ArrayPtr Input(int depth, int sites) {
    const uint8_t kind = reader_.Next() % kKindCount;
    switch (kind) {
      case kSparse:
        return SparseInput(sites);
      case kEmpty:
        return ArrayPtr(mxCreateDoubleMatrix(0, 0, mxREAL));
      case kCell:
        // At the depth limit a cell code falls back to a dense matrix, and the bytes after it are
        // read as a shape and values. This bounds the recursion for any input.
        if (depth < kMaxDepth) return CellInput(depth);
        return DenseInput(sites);
      case kOtherClass:
        return OtherClassInput(sites);
      case kComplex:
        return ComplexInput(sites);
      case kMissing:
        // At the top level there is no null input: a scalar stands in, which takes one more value
        // byte. CaseWriter::Missing writes that byte under the same condition.
        if (depth > 0) return nullptr;
        return ScalarInput();
      case kOpaque:
        return OpaqueInput(sites);
      default:
        return DenseInput(sites);
    }
  }

 private:
  // The two extents follow the shape byte only for kMxN, and are reduced to 0 to 7.
  Dims ReadShape(int sites) {
    const Shape shape = static_cast<Shape>(reader_.Next() % kShapeCount);
    int m = 0, n = 0;
    if (shape == kMxN) {
      m = reader_.Next() % 8;
      n = reader_.Next() % 8;
    }
    return Resolve(shape, sites, sizes_, m, n);
  }

  double Value() {
    const double value = ValueTable()[reader_.Next() % ValueTable().size()];
    // For the input chosen as the sweep count, finite values above 3 and below 2^32 become 3: 5
    // and 2^31 do, while 2.9, 2^32, 1e300, NaN and the infinities pass through unchanged.
    if (sweepCounts_ && std::isfinite(value) && value > 3.0 && value < 4294967296.0)
      return 3.0;
    return value;
  }

  ArrayPtr DenseInput(int sites) {
    const Dims dims = ReadShape(sites);
    ArrayPtr array(mxCreateDoubleMatrix(dims.m, dims.n, mxREAL));
    double* data = mxGetPr(array.get());
    const size_t count = static_cast<size_t>(dims.m * dims.n);
    for (size_t i = 0; i < count; ++i) data[i] = Value();
    return array;
  }

  ArrayPtr ScalarInput() {
    ArrayPtr array(mxCreateDoubleMatrix(1, 1, mxREAL));
    mxGetPr(array.get())[0] = Value();
    return array;
  }

  ArrayPtr SparseInput(int sites) {
    const Dims dims = ReadShape(sites);
    // Every element takes a byte, zeros included, as in the dense form. The values are gathered
    // first because mxCreateSparse needs the number of nonzeros before any can be stored.
    std::vector<double> values(static_cast<size_t>(dims.m * dims.n));
    mwSize stored = 0;
    for (double& value : values) {
      value = Value();
      if (value != 0.0) ++stored;
    }
    ArrayPtr array(mxCreateSparse(dims.m, dims.n, stored, mxREAL));
    double* pr = mxGetPr(array.get());
    mwIndex* ir = mxGetIr(array.get());
    mwIndex* jc = mxGetJc(array.get());
    mwIndex t = 0;
    for (mwSize c = 0; c < dims.n; ++c) {
      jc[c] = t;
      for (mwSize r = 0; r < dims.m; ++r) {
        const double value = values[static_cast<size_t>(c * dims.m + r)];
        // This test must agree with the count above, or the entries would overrun the space
        // reserved: both drop -0.0 and keep NaN. The column-major values 1, 0, 0, 2 of a 2 by 2
        // matrix give ir = 0, 1, pr = 1, 2 and jc = 0, 1, 2.
        if (value == 0.0) continue;
        ir[t] = r;
        pr[t] = value;
        ++t;
      }
    }
    // Compressed columns need one entry more than there are columns; the last holds the total.
    jc[dims.n] = t;
    return array;
  }

  ArrayPtr CellInput(int depth) {
    const CellShape shape = static_cast<CellShape>(reader_.Next() % 8);
    int m = 0, n = 0;
    if (shape == kCellMxN) {
      m = reader_.Next() % 4;
      n = reader_.Next() % 4;
    }
    const Dims dims = ResolveCell(shape, sizes_, m, n);
    ArrayPtr cell(mxCreateCellMatrix(dims.m, dims.n));
    const size_t count = static_cast<size_t>(dims.m * dims.n);
    for (size_t e = 0; e < count; ++e) {
      ArrayPtr element = Input(depth + 1, SitesOfElement(sizes_, e));
      // The cell takes ownership of the element and destroys it along with itself, hence the
      // release. A missing element is stored as null.
      mxSetCell(cell.get(), static_cast<mwIndex>(e), element.release());
    }
    return cell;
  }

  ArrayPtr OtherClassInput(int sites) {
    const mxClassID classId = OtherClasses()[reader_.Next() % OtherClasses().size()];
    const Dims dims = ReadShape(sites);
    ArrayPtr array(mxCreateNumericMatrix(dims.m, dims.n, classId, mxREAL));
    const size_t count = static_cast<size_t>(dims.m * dims.n);
    void* data = mxGetData(array.get());
    for (size_t i = 0; i < count; ++i) StoreAs(classId, data, i, Value());
    return array;
  }

  // Each element takes two bytes, real then imaginary, though the parts are stored in separate
  // arrays.
  ArrayPtr ComplexInput(int sites) {
    const Dims dims = ReadShape(sites);
    ArrayPtr array(mxCreateDoubleMatrix(dims.m, dims.n, mxCOMPLEX));
    const size_t count = static_cast<size_t>(dims.m * dims.n);
    double* real = mxGetPr(array.get());
    double* imaginary = mxGetPi(array.get());
    for (size_t i = 0; i < count; ++i) {
      real[i] = Value();
      imaginary[i] = Value();
    }
    return array;
  }

  // Only the class and the shape come from the bytes; no values are read, so none may be written
  // for this kind.
  ArrayPtr OpaqueInput(int sites) {
    const mxClassID classId = reader_.Next() % 2 ? mxFUNCTION_CLASS : mxSTRUCT_CLASS;
    const Dims dims = ReadShape(sites);
    return ArrayPtr(mxCreateNumericMatrix(dims.m, dims.n, classId, mxREAL));
  }

  ByteReader& reader_;
  const Sizes& sizes_;
  bool sweepCounts_;
};

}  // namespace

// The position in this list is the class byte of the stream: reordering it changes what existing
// byte strings decode to.
const std::vector<mxClassID>& OtherClasses() {
  static const std::vector<mxClassID> classes = {
      mxSINGLE_CLASS, mxINT8_CLASS,    mxUINT8_CLASS,  mxINT16_CLASS,
      mxUINT16_CLASS, mxINT32_CLASS,   mxUINT32_CLASS, mxINT64_CLASS,
      mxUINT64_CLASS, mxLOGICAL_CLASS, mxCHAR_CLASS};
  return classes;
}

// A value byte is an index into this table modulo its 20 entries, so 23 gives entry 3, which is
// 4.0. Entry 0 is 1.0, which is what the zeros read past the end become.
const std::vector<double>& ValueTable() {
  static const std::vector<double> values = {1.0,
                                             2.0,
                                             3.0,
                                             4.0,
                                             5.0,
                                             0.0,
                                             -0.0,
                                             -1.0,
                                             0.5,
                                             2.9,
                                             2147483648.0,
                                             4294967296.0,
                                             9007199254740992.0,
                                             1e300,
                                             -1e300,
                                             std::numeric_limits<double>::quiet_NaN(),
                                             std::numeric_limits<double>::infinity(),
                                             -std::numeric_limits<double>::infinity(),
                                             std::numeric_limits<double>::denorm_min(),
                                             1.0};
  return values;
}

uint8_t ValueCode(double value) {
  const std::vector<double>& table = ValueTable();
  for (size_t i = 0; i < table.size(); ++i) {
    // NaN equals nothing, so it is matched by class, and the sign bit tells 0.0 (code 5) from -0.0
    // (code 6), which compare equal.
    const bool same = std::isnan(value) ? std::isnan(table[i])
                                        : table[i] == value && std::signbit(table[i]) ==
                                                                   std::signbit(value);
    if (same) return static_cast<uint8_t>(i);
  }
  return 0;  // not in the table: 1
}

DecodedCall::DecodedCall(const uint8_t* data, size_t size, const DecodeOptions& options) {
  ByteReader reader(data, size);
  requestedOutputs_ = reader.Next() % 7;
  const int inputCount = reader.Next() % 14;
  Sizes sizes;
  for (int& sites : sizes.sites) sites = reader.Next() % 7;
  sizes.dimension = reader.Next() % 4;
  sizes.topics = reader.Next() % 6;
  sizes.images = reader.Next() % 4;
  for (int i = 0; i < inputCount; ++i) {
    // The flag holds for the whole input, elements of nested cells included.
    Decoder decoder(reader, sizes, i == options.sweepInput);
    inputs_.push_back(decoder.Input(0, sizes.sites[0]).release());
  }
  // The view repeats the pointers without owning them; the destructor frees through inputs_ alone.
  view_.assign(inputs_.begin(), inputs_.end());
}

DecodedCall::~DecodedCall() {
  for (mxArray* input : inputs_) mxDestroyArray(input);
}

// The numbers are written as given, but the decoder reduces them: a site count of 7 would come
// back as 0. They must stay within 6 outputs, 13 inputs, 6 sites, dimension 3, 5 topics and 3
// images, and inputCount should equal the top-level inputs written afterwards.
CaseWriter::CaseWriter(int requestedOutputs, int inputCount, const Sizes& sizes)
    : sizes_(sizes) {
  bytes_ = {static_cast<uint8_t>(requestedOutputs), static_cast<uint8_t>(inputCount),
            static_cast<uint8_t>(sizes.sites[0]),   static_cast<uint8_t>(sizes.sites[1]),
            static_cast<uint8_t>(sizes.sites[2]),   static_cast<uint8_t>(sizes.dimension),
            static_cast<uint8_t>(sizes.topics),     static_cast<uint8_t>(sizes.images)};
}

// Inside a cell the innermost open one decides, by the index of the element about to be written,
// just as CellInput passes it on. ElementWritten advances that index, so each element's count is
// taken before that call.
int CaseWriter::CurrentSites() const {
  if (cells_.empty()) return sizes_.sites[0];
  return SitesOfElement(sizes_, cells_.back().next);
}

size_t CaseWriter::ElementCount(Shape shape, int m, int n) const {
  const Dims dims = Resolve(shape, CurrentSites(), sizes_, m, n);
  return static_cast<size_t>(dims.m * dims.n);
}

// For kMxN, m and n must be below 8, since the decoder takes them modulo 8 and would then expect
// another number of values.
void CaseWriter::ShapeBytes(Shape shape, int m, int n) {
  bytes_.push_back(shape);
  if (shape == kMxN) {
    bytes_.push_back(static_cast<uint8_t>(m));
    bytes_.push_back(static_cast<uint8_t>(n));
  }
}

// The shape decides how many bytes follow: a short list is filled up with ones and surplus values
// are ignored, which keeps the next input aligned.
void CaseWriter::Values(const std::vector<double>& values, size_t count) {
  for (size_t i = 0; i < count; ++i)
    bytes_.push_back(ValueCode(i < values.size() ? values[i] : 1.0));
}

// Closes the cells whose last element has been written.
void CaseWriter::ElementWritten() {
  while (!cells_.empty()) {
    OpenCell& cell = cells_.back();
    // A finished cell is itself one element of its parent, so after the pop the loop goes on to
    // count it there. With an inner cell of one element as the first of two, writing that element
    // pops the inner cell and leaves the outer one with left 1 and next 1.
    if (cell.left == 0) {
      cells_.pop_back();
      continue;
    }
    --cell.left;
    ++cell.next;
    if (cell.left > 0) return;
  }
}

void CaseWriter::Dense(Shape shape, const std::vector<double>& values, int m, int n) {
  bytes_.push_back(kDense);
  const size_t count = ElementCount(shape, m, n);
  ShapeBytes(shape, m, n);
  Values(values, count);
  ElementWritten();
}

void CaseWriter::Sparse(Shape shape, const std::vector<double>& values, int m, int n) {
  bytes_.push_back(kSparse);
  const size_t count = ElementCount(shape, m, n);
  ShapeBytes(shape, m, n);
  Values(values, count);
  ElementWritten();
}

void CaseWriter::Empty() {
  bytes_.push_back(kEmpty);
  ElementWritten();
}

// At most two cells may be open at once, as the decoder reads a third level as a dense matrix; for
// kCellMxN, m and n must be below 4.
void CaseWriter::BeginCell(CellShape shape, int m, int n) {
  bytes_.push_back(kCell);
  bytes_.push_back(shape);
  if (shape == kCellMxN) {
    bytes_.push_back(static_cast<uint8_t>(m));
    bytes_.push_back(static_cast<uint8_t>(n));
  }
  const Dims dims = ResolveCell(shape, sizes_, m, n);
  const size_t count = static_cast<size_t>(dims.m * dims.n);
  // No element will follow to close an empty cell, so it counts as written at once. Left open, it
  // would be popped by its next sibling and its own place in the parent would go uncounted.
  if (count == 0) {
    ElementWritten();
    return;
  }
  cells_.push_back({count, 0});
}

void CaseWriter::OtherClass(mxClassID classId, Shape shape,
                            const std::vector<double>& values, int m, int n) {
  bytes_.push_back(kOtherClass);
  // A class that isn't in the list keeps code 0, which decodes as single.
  uint8_t code = 0;
  for (size_t i = 0; i < OtherClasses().size(); ++i)
    if (OtherClasses()[i] == classId) code = static_cast<uint8_t>(i);
  bytes_.push_back(code);
  const size_t count = ElementCount(shape, m, n);
  ShapeBytes(shape, m, n);
  Values(values, count);
  ElementWritten();
}

void CaseWriter::Complex(Shape shape, const std::vector<double>& real,
                         const std::vector<double>& imaginary, int m, int n) {
  bytes_.push_back(kComplex);
  const size_t count = ElementCount(shape, m, n);
  ShapeBytes(shape, m, n);
  for (size_t i = 0; i < count; ++i) {
    bytes_.push_back(ValueCode(i < real.size() ? real[i] : 1.0));
    bytes_.push_back(ValueCode(i < imaginary.size() ? imaginary[i] : 1.0));
  }
  ElementWritten();
}

void CaseWriter::Missing(double topLevelValue) {
  bytes_.push_back(kMissing);
  // Inside a cell nothing follows the kind byte; an extra one would be read as the kind of the
  // next element.
  if (cells_.empty()) bytes_.push_back(ValueCode(topLevelValue));
  ElementWritten();
}

void CaseWriter::Opaque(bool functionHandle, Shape shape, int m, int n) {
  bytes_.push_back(kOpaque);
  bytes_.push_back(functionHandle ? 1 : 0);
  ShapeBytes(shape, m, n);
  ElementWritten();
}

}  // namespace zel_fuzz
