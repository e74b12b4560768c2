/*
 * Implements the standalone array layer: creating, copying, reading and freeing arrays, counted
 * memory blocks, errors raised as exceptions, and helpers that build inputs and read results.
 * Array creation starts in NewArray and array release goes through mxDestroyArray, so the two keep
 * one process-wide live count. An array either owns its bytes or points into a caller's memory,
 * and the small accessors RealBytes, RowIndices and ColumnStarts hide which, so the public getters
 * work alike on both. Sizes pass through Count, and owned storage is also held against a shared
 * limit before it is allocated. Failures leave as exceptions, and half-built arrays are held by a
 * smart pointer until they are complete.
 */
#include "standalone_mx.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "standalone_mx_lend.h"
#include "standalone_mx_testing.h"

// Value-initialises nothing: a vector resized with it leaves its new bytes
// as the system hands them out, so that an uninitialised matrix costs no
// pass over its memory when it is created. Its pages are touched first by
// whoever writes them, a plug-in's worker threads, between its polls for an
// interrupt.
template <typename T>
struct UninitAllocator : std::allocator<T> {
  // Containers obtain their allocator through rebind. Without this one, the version inherited from
  // std::allocator (where the standard library still has it) would hand back a plain
  // std::allocator and lose the construct overloads below.
  template <typename U>
  struct rebind {
    typedef UninitAllocator<U> other;
  };
  UninitAllocator() = default;
  template <typename U>
  UninitAllocator(const UninitAllocator<U>&) noexcept {}
  // Chosen when the vector grows by resize without a value. The new expression has no parentheses,
  // so an unsigned char is left unwritten; adding them would zero each byte.
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  // Takes constructions that carry a value, so filling with a given byte or copying from another
  // vector still writes the elements as usual.
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};
typedef std::vector<unsigned char, UninitAllocator<unsigned char>> Bytes;

// One array of the standalone layer. Dense numeric data is kept as bytes
// of the element size of the class; sparse arrays are double, in compressed
// columns; cells hold owned element pointers. A lent array (Lend*) keeps
// none of its data: it reads the caller's values, row indices and column
// starts in place.
struct mxArray_tag {
  // The default class is double, which is why the sparse and lending constructors never set it.
  mxClassID classId = mxDOUBLE_CLASS;
  bool complex = false;
  bool sparse = false;
  mwSize dims[2] = {0, 0};
  Bytes real;  // dense data, or sparse values
  Bytes imag;
  std::vector<mwIndex> ir;  // sparse row indices (nzmax entries)
  std::vector<mwIndex> jc;  // sparse column starts (N + 1 entries)
  std::vector<mxArray*> cells;

  // When set, real, ir and jc stay empty and the lent pointers hold the data instead. Code that
  // needs the data must go through the accessors below rather than read the vectors directly.
  bool lent = false;
  const double* lentValues = nullptr;
  const mwIndex* lentRows = nullptr;    // sparse only
  const mwIndex* lentStarts = nullptr;  // sparse only
  // Counted in doubles, not bytes; RealByteCount does the conversion.
  size_t lentCount = 0;                 // values (dense: m * n; sparse: nzmax)

  // Frees a cell array's elements recursively, nested cells included. Unfilled slots are null,
  // which mxDestroyArray ignores. Lent pointers are not touched, since the caller owns that
  // memory.
  ~mxArray_tag() {
    for (mxArray* element : cells) mxDestroyArray(element);
  }
};

namespace {

// Calls may run on several threads at once (the Python module releases
// its interpreter lock while a plug-in works), so the counts and the limit
// are atomic. The counts only ever need to be right when no call runs.
std::atomic<long> liveArrays{0};
std::atomic<long> liveBlocks{0};
// The largest size_t value stands for no limit.
std::atomic<size_t> allocationLimit{static_cast<size_t>(-1)};

// A host refuses an array it cannot hold with an error that ends the call,
// as Octave does for a request beyond its memory or index range.
void CheckAllocation(size_t count, size_t size) {
  // Dividing the limit avoids a product that could overflow. With a limit of 100 bytes and 8-byte
  // elements, 100 / 8 gives 12, so 12 elements pass and 13 are refused. The test applies to one
  // request at a time, not to a running total, and a size of 0 skips it.
  if (size != 0 && count > allocationLimit.load(std::memory_order_relaxed) / size)
    mexErrMsgTxt("out of memory or dimension too large for Octave's index type");
}

// Bytes per element. Characters take 2 because they are stored as 16-bit units. Classes without
// numeric storage, such as cells, give 0, so a numeric matrix of such a class holds no bytes.
size_t ElementSize(mxClassID classId) {
  switch (classId) {
    case mxDOUBLE_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS:
      return 8;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
      return 4;
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
    case mxCHAR_CLASS:
      return 2;
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
    case mxLOGICAL_CLASS:
      return 1;
    default:
      return 0;
  }
}

// Number of elements, with the product checked before it is formed. A negative dimension throws
// std::bad_alloc; a product too large for size_t ends the call with the host's error text. With a
// 64-bit size_t, 2^33 by 2^33 is refused because 2^33 exceeds (2^64 - 1) / 2^33. Called as
// Count(n, 1), it validates a single dimension.
size_t Count(mwSize m, mwSize n) {
  if (m < 0 || n < 0) throw std::bad_alloc();
  const size_t rows = static_cast<size_t>(m);
  const size_t columns = static_cast<size_t>(n);
  if (columns != 0 && rows > static_cast<size_t>(-1) / columns)
    mexErrMsgTxt("out of memory or dimension too large for Octave's index type");
  return rows * columns;
}

// The count goes up only once the allocation has succeeded. Each array made here must end in
// mxDestroyArray, because a bare delete would leave the count too high.
mxArray* NewArray() {
  mxArray* array = new mxArray;
  ++liveArrays;
  return array;
}

// The real data, whether the array owns it or reads it in place.
const unsigned char* RealBytes(const mxArray* array) {
  return array->lent ? reinterpret_cast<const unsigned char*>(array->lentValues)
                     : array->real.data();
}

size_t RealByteCount(const mxArray* array) {
  return array->lent ? array->lentCount * sizeof(double) : array->real.size();
}

const mwIndex* RowIndices(const mxArray* array) {
  return array->lent ? array->lentRows : array->ir.data();
}

const mwIndex* ColumnStarts(const mxArray* array) {
  return array->lent ? array->lentStarts : array->jc.data();
}

// Entries a sparse array has room for, which can exceed the number in use; the last column start
// gives the latter.
size_t StoredCapacity(const mxArray* array) {
  return array->lent ? array->lentCount : array->ir.size();
}

// An array under construction: released through mxDestroyArray, so that
// the live count stays right when filling it fails.
struct ArrayDestroyer {
  void operator()(mxArray* array) const { mxDestroyArray(array); }
};
typedef std::unique_ptr<mxArray, ArrayDestroyer> NewArrayPtr;

}  // namespace

namespace {

mxArray* NewNumericMatrix(mwSize m, mwSize n, mxClassID classId, mxComplexity complexity,
                          bool zeroed) {
  // This must come before the byte count is computed: once it passes, Count times the element size
  // is known to fit in size_t.
  CheckAllocation(Count(m, n), ElementSize(classId));
  NewArrayPtr array(NewArray());
  array->classId = classId;
  array->complex = complexity == mxCOMPLEX;
  array->dims[0] = m;
  array->dims[1] = n;
  const size_t bytes = Count(m, n) * ElementSize(classId);
  if (zeroed) {
    array->real.assign(bytes, 0);
    if (array->complex) array->imag.assign(bytes, 0);
  } else {
    // Resizing without a value goes through the allocator's empty construct, so no byte is
    // written; assign in the other branch writes them all.
    array->real.resize(bytes);
    if (array->complex) array->imag.resize(bytes);
  }
  // Ownership passes to the caller only here; an exception earlier destroys the array through the
  // smart pointer.
  return array.release();
}

}  // namespace

mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classId,
                               mxComplexity complexity) {
  return NewNumericMatrix(m, n, classId, complexity, true);
}

mxArray* mxCreateUninitNumericMatrix(mwSize m, mwSize n, mxClassID classId,
                                     mxComplexity complexity) {
  return NewNumericMatrix(m, n, classId, complexity, false);
}

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity) {
  return mxCreateNumericMatrix(m, n, mxDOUBLE_CLASS, complexity);
}

mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity complexity) {
  // At least one slot is kept, so that mxGetPr returns a real pointer even for a matrix that
  // stores nothing.
  if (nzmax < 1) nzmax = 1;
  CheckAllocation(static_cast<size_t>(nzmax), sizeof(double) + sizeof(mwIndex));
  CheckAllocation(Count(n, 1) + 1, sizeof(mwIndex));
  NewArrayPtr array(NewArray());
  array->sparse = true;
  array->complex = complexity == mxCOMPLEX;
  array->dims[0] = m;
  array->dims[1] = n;
  array->real.assign(static_cast<size_t>(nzmax) * sizeof(double), 0);
  if (array->complex) array->imag = array->real;
  array->ir.assign(static_cast<size_t>(nzmax), 0);
  // One start per column plus a final one that holds the total. All zeros describes a valid matrix
  // with no entries, so the array is usable before it is filled.
  array->jc.assign(Count(n, 1) + 1, 0);
  return array.release();
}

mxArray* mxCreateCellMatrix(mwSize m, mwSize n) {
  CheckAllocation(Count(m, n), sizeof(mxArray*));
  NewArrayPtr array(NewArray());
  array->classId = mxCELL_CLASS;
  array->dims[0] = m;
  array->dims[1] = n;
  // Slots start out null; mxSetCell fills them, and mxGetCell returns null for those left unset.
  array->cells.assign(Count(m, n), nullptr);
  return array.release();
}

// A null text is treated as empty and gives a 1-by-0 array.
mxArray* mxCreateString(const char* text) {
  const std::string characters(text ? text : "");
  NewArrayPtr array(NewArray());
  array->classId = mxCHAR_CLASS;
  array->dims[0] = 1;
  array->dims[1] = static_cast<mwSize>(characters.size());
  // Each character takes two bytes, low byte first, and the high byte stays 0: "AB" becomes 41 00
  // 42 00 in hexadecimal. mxGetString reads the same layout back.
  array->real.assign(characters.size() * 2, 0);
  for (size_t i = 0; i < characters.size(); ++i)
    array->real[2 * i] = static_cast<unsigned char>(characters[i]);
  return array.release();
}

// Makes a deep copy, cell elements included. Null in gives null out, which lets the recursion
// below carry unset cells over unchanged.
mxArray* mxDuplicateArray(const mxArray* array) {
  if (array == nullptr) return nullptr;
  // The sum is already in bytes, so an element size of 1 compares it with the limit directly.
  CheckAllocation(RealByteCount(array) + array->imag.size(), 1);
  NewArrayPtr copy(NewArray());
  copy->classId = array->classId;
  copy->complex = array->complex;
  copy->sparse = array->sparse;
  copy->dims[0] = array->dims[0];
  copy->dims[1] = array->dims[1];
  // A copy of a lent array owns its data, like any other copy.
  const unsigned char* real = RealBytes(array);
  copy->real.assign(real, real + RealByteCount(array));
  copy->imag = array->imag;
  if (array->sparse) {
    const mwIndex* rows = RowIndices(array);
    const mwIndex* starts = ColumnStarts(array);
    copy->ir.assign(rows, rows + StoredCapacity(array));
    copy->jc.assign(starts, starts + Count(array->dims[1], 1) + 1);
  }
  // All slots are set to null before any element is copied. If a nested copy throws, the
  // destructor then frees the finished elements and skips the rest.
  copy->cells.assign(array->cells.size(), nullptr);
  for (size_t i = 0; i < array->cells.size(); ++i)
    copy->cells[i] = mxDuplicateArray(array->cells[i]);
  return copy.release();
}

// Cell elements come back through this function from the destructor, so each nested array lowers
// the count as well.
void mxDestroyArray(mxArray* array) {
  if (array == nullptr) return;
  --liveArrays;
  delete array;
}

size_t mxGetM(const mxArray* array) { return static_cast<size_t>(array->dims[0]); }
size_t mxGetN(const mxArray* array) { return static_cast<size_t>(array->dims[1]); }
size_t mxGetNumberOfElements(const mxArray* array) {
  return Count(array->dims[0], array->dims[1]);
}
mwSize mxGetNumberOfDimensions(const mxArray*) { return 2; }
const mwSize* mxGetDimensions(const mxArray* array) { return array->dims; }
mxClassID mxGetClassID(const mxArray* array) { return array->classId; }
bool mxIsDouble(const mxArray* array) { return array->classId == mxDOUBLE_CLASS; }
bool mxIsComplex(const mxArray* array) { return array->complex; }
bool mxIsSparse(const mxArray* array) { return array->sparse; }
bool mxIsCell(const mxArray* array) { return array->classId == mxCELL_CLASS; }
bool mxIsChar(const mxArray* array) { return array->classId == mxCHAR_CLASS; }
bool mxIsEmpty(const mxArray* array) { return mxGetNumberOfElements(array) == 0; }

// Null for any class but double and for arrays without data. For a sparse array this points at the
// stored values, not at all elements. The const is cast away to match the interface; on a lent
// array the pointer leads into the caller's memory, which must not be written.
double* mxGetPr(const mxArray* array) {
  if (array->classId != mxDOUBLE_CLASS || RealByteCount(array) == 0) return nullptr;
  return reinterpret_cast<double*>(const_cast<unsigned char*>(RealBytes(array)));
}

// Null for real arrays, whose imaginary bytes are empty; that includes lent arrays, as lending
// fills no imaginary part.
double* mxGetPi(const mxArray* array) {
  if (array->classId != mxDOUBLE_CLASS || array->imag.empty()) return nullptr;
  return reinterpret_cast<double*>(const_cast<unsigned char*>(array->imag.data()));
}

void* mxGetData(const mxArray* array) {
  if (RealByteCount(array) == 0) return nullptr;
  return const_cast<unsigned char*>(RealBytes(array));
}

// The first element converted to double, or 0 when there is none. For a sparse array, a second
// column start above 0 means the first column has an entry, and a first row index of 0 means that
// entry is the top-left element; this relies on row indices ascending within a column. 64-bit
// integers beyond 2^53 may be rounded.
double mxGetScalar(const mxArray* array) {
  if (array->sparse) {
    // The first element, stored or not.
    if (array->dims[1] > 0 && ColumnStarts(array)[1] > 0 && RowIndices(array)[0] == 0)
      return mxGetPr(array)[0];
    return 0.0;
  }
  // The byte test also catches arrays that have elements but no numeric data, such as a 1-by-1
  // cell.
  if (mxGetNumberOfElements(array) == 0 || RealByteCount(array) == 0) return 0.0;
  const unsigned char* data = RealBytes(array);
  switch (array->classId) {
    case mxDOUBLE_CLASS:
      return *reinterpret_cast<const double*>(data);
    case mxSINGLE_CLASS:
      return *reinterpret_cast<const float*>(data);
    case mxINT64_CLASS:
      return double(*reinterpret_cast<const int64_t*>(data));
    case mxUINT64_CLASS:
      return double(*reinterpret_cast<const uint64_t*>(data));
    case mxINT32_CLASS:
      return *reinterpret_cast<const int32_t*>(data);
    case mxUINT32_CLASS:
      return *reinterpret_cast<const uint32_t*>(data);
    case mxINT16_CLASS:
      return *reinterpret_cast<const int16_t*>(data);
    case mxUINT16_CLASS:
    case mxCHAR_CLASS:
      return *reinterpret_cast<const uint16_t*>(data);
    case mxINT8_CLASS:
      return *reinterpret_cast<const int8_t*>(data);
    case mxUINT8_CLASS:
    case mxLOGICAL_CLASS:
      return *data;
    default:
      return 0.0;
  }
}

mwIndex* mxGetIr(const mxArray* array) {
  if (!array->sparse) return nullptr;
  return const_cast<mwIndex*>(RowIndices(array));
}

mwIndex* mxGetJc(const mxArray* array) {
  if (!array->sparse) return nullptr;
  return const_cast<mwIndex*>(ColumnStarts(array));
}

mwSize mxGetNzmax(const mxArray* array) {
  if (array->sparse) return static_cast<mwSize>(StoredCapacity(array));
  return static_cast<mwSize>(mxGetNumberOfElements(array));
}

// The index is linear and 0-based. The returned element still belongs to the cell array, so the
// caller must not destroy it.
mxArray* mxGetCell(const mxArray* array, mwIndex index) {
  if (!mxIsCell(array) || index < 0 || static_cast<size_t>(index) >= array->cells.size())
    return nullptr;
  return array->cells[static_cast<size_t>(index)];
}

// Takes ownership of the value and frees the element it replaces. If the array is no cell or the
// index is out of range, nothing changes and the value stays with the caller.
void mxSetCell(mxArray* array, mwIndex index, mxArray* value) {
  if (!mxIsCell(array) || index < 0 || static_cast<size_t>(index) >= array->cells.size())
    return;
  mxArray*& slot = array->cells[static_cast<size_t>(index)];
  mxDestroyArray(slot);
  slot = value;
}

int mxGetString(const mxArray* array, char* buffer, mwSize length) {
  if (buffer == nullptr || length < 1) return 1;
  if (!mxIsChar(array)) {
    buffer[0] = '\0';
    return 1;
  }
  const size_t count = mxGetNumberOfElements(array);
  // One byte is set aside for the ending NUL. For "hello" and a length of 4, room is 3, so the
  // buffer receives "hel" and the result is 1; a length of 6 fits the whole text and gives 0.
  const size_t room = static_cast<size_t>(length) - 1;
  const size_t copied = count < room ? count : room;
  const unsigned char* data = RealBytes(array);
  for (size_t i = 0; i < copied; ++i) {
    const unsigned unit = data[2 * i] | (unsigned(data[2 * i + 1]) << 8);
    buffer[i] = static_cast<char>(unit & 0xff);
  }
  buffer[copied] = '\0';
  return copied == count ? 0 : 1;
}

void* mxCalloc(size_t count, size_t size) {
  CheckAllocation(count, size);
  // A zero count or size is raised to 1, so a request for nothing still yields a block that can be
  // passed to mxFree.
  void* block = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  ++liveBlocks;
  return block;
}

// Only for blocks from mxCalloc, since each non-null pointer lowers their count.
void mxFree(void* pointer) {
  if (pointer == nullptr) return;
  --liveBlocks;
  std::free(pointer);
}

void mexErrMsgTxt(const char* text) { throw MexError(text); }

// The identifier is ignored. The formatted text is cut to 1023 characters, and MexError copies it
// into its own string, so the local buffer may go out of scope when the exception leaves.
void mexErrMsgIdAndTxt(const char*, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  throw MexError(text);
}

namespace zel_standalone {

long LiveArrays() { return liveArrays; }
long LiveBlocks() { return liveBlocks; }
// Applies to later requests on every thread; existing arrays are unaffected.
void SetAllocationLimit(size_t bytes) { allocationLimit = bytes; }

mxArray* LendDenseMatrix(mwSize m, mwSize n, const double* values) {
  NewArrayPtr array(NewArray());
  array->dims[0] = m;
  array->dims[1] = n;
  array->lent = true;
  array->lentValues = values;
  // No limit check is made, as no storage is allocated for the values; Count still rejects
  // negative or overflowing dimensions, and the smart pointer then frees the array.
  array->lentCount = Count(m, n);
  return array.release();
}

mxArray* LendSparseMatrix(mwSize m, mwSize n, const double* values, const mwIndex* rows,
                          const mwIndex* columnStarts) {
  NewArrayPtr array(NewArray());
  array->sparse = true;
  array->dims[0] = m;
  array->dims[1] = n;
  array->lent = true;
  array->lentValues = values;
  array->lentRows = rows;
  array->lentStarts = columnStarts;
  // The last start is the number of stored values: starts 0, 2, 3 for two columns give 3. Count
  // throws on a negative n before the starts are indexed.
  array->lentCount = static_cast<size_t>(columnStarts[Count(n, 1)]);
  return array.release();
}

mxArray* DenseMatrix(mwSize m, mwSize n, const std::vector<double>& values) {
  mxArray* array = mxCreateDoubleMatrix(m, n, mxREAL);
  double* data = mxGetPr(array);
  // Surplus values are ignored, and elements without a value keep the 0 they were created with.
  for (size_t i = 0; i < values.size() && i < Count(m, n); ++i) data[i] = values[i];
  return array;
}

// Counts the non-zeros first to size the matrix, then fills it column by column. The 2-by-2 values
// 5, 0, 0, 7 give row indices 0, 1, stored values 5, 7 and column starts 0, 1, 2.
mxArray* SparseFromDense(mwSize m, mwSize n, const std::vector<double>& values) {
  mwSize stored = 0;
  for (size_t i = 0; i < values.size() && i < Count(m, n); ++i)
    if (values[i] != 0.0) ++stored;
  mxArray* array = mxCreateSparse(m, n, stored, mxREAL);
  double* pr = mxGetPr(array);
  mwIndex* ir = mxGetIr(array);
  mwIndex* jc = mxGetJc(array);
  mwIndex t = 0;
  for (mwSize c = 0; c < n; ++c) {
    jc[c] = t;
    for (mwSize r = 0; r < m; ++r) {
      const size_t at =
          static_cast<size_t>(c) * static_cast<size_t>(m) + static_cast<size_t>(r);
      // Positions past the end of a short list count as 0, in agreement with the counting pass, so
      // t cannot run past the room reserved.
      if (at < values.size() && values[at] != 0.0) {
        ir[t] = r;
        pr[t] = values[at];
        ++t;
      }
    }
  }
  // Closes the last column; Values reads the number of stored entries from here.
  jc[n] = t;
  return array;
}

mxArray* Scalar(double value) { return DenseMatrix(1, 1, {value}); }

mxArray* Column(const std::vector<double>& values) {
  return DenseMatrix(static_cast<mwSize>(values.size()), 1, values);
}

mxArray* Row(const std::vector<double>& values) {
  return DenseMatrix(1, static_cast<mwSize>(values.size()), values);
}

mxArray* Empty() { return mxCreateDoubleMatrix(0, 0, mxREAL); }

mxArray* CellRow(const std::vector<mxArray*>& elements) {
  mxArray* cell = mxCreateCellMatrix(1, static_cast<mwSize>(elements.size()));
  for (size_t i = 0; i < elements.size(); ++i)
    mxSetCell(cell, static_cast<mwIndex>(i), elements[i]);
  return cell;
}

std::vector<double> Values(const mxArray* array) {
  const double* data = mxGetPr(array);
  if (data == nullptr) return {};
  // The last column start is used rather than the capacity, because an all-zero sparse matrix
  // still has one spare slot that must not be reported as a value.
  const size_t count = array->sparse
                           ? static_cast<size_t>(ColumnStarts(array)[array->dims[1]])
                           : mxGetNumberOfElements(array);
  return std::vector<double>(data, data + count);
}

}  // namespace zel_standalone
