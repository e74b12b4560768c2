/*
 * Turns the Python arguments of a call into mxArrays and the resulting mxArrays back into Python
 * objects, lending number buffers in both directions. On the way in, CallInputs owns the converted
 * arrays and also holds the NumPy arrays whose memory they use, so it has to outlive the call that
 * reads them. On the way out, one capsule takes over the whole output, and every NumPy view made
 * from it holds a reference to that capsule.
 */
#include "numpy_arrays.h"

#include <pybind11/numpy.h>

#include <cstdint>
#include <string>
#include <utility>

#include "base/standalone_mx_lend.h"

namespace zel_python {

namespace {

// Inputs come from the package's own conversion code, so a form that does
// not fit is a fault of that code, reported as a type error.
[[noreturn]] void RefuseForm(const std::string& what) {
  throw py::type_error("topicseg internal error: " + what);
}

// isinstance of array_t tests the element type (native byte order) and the
// layout the flags ask for, without converting anything.
template <typename T>
py::array RequireVector(const py::handle& input, const char* what) {
  // A stepped slice such as a[::2] fails the c_style test, since its elements are not adjacent.
  if (!py::isinstance<py::array_t<T, py::array::c_style>>(input) ||
      py::reinterpret_borrow<py::array>(input).ndim() != 1)
    RefuseForm(std::string(what) + " is not a contiguous vector of the right type");
  return py::reinterpret_borrow<py::array>(input);
}

const double* DoubleData(const py::array& array) {
  return static_cast<const double*>(array.data());
}

const mwIndex* IndexData(const py::array& array) {
  // The int64 buffer is reinterpreted in place, not converted, so both element sizes must agree.
  static_assert(sizeof(mwIndex) == sizeof(int64_t), "64-bit sparse indices");
  return static_cast<const mwIndex*>(array.data());
}

mxArray* NewEmpty() { return mxCreateDoubleMatrix(0, 0, mxREAL); }

// A NumPy view of `count` elements at `data`, kept alive by `owner`.
template <typename T>
py::array View(const T* data, std::vector<py::ssize_t> shape,
               std::vector<py::ssize_t> strides, const py::object& owner) {
  // Without data there is nothing to keep alive, so NumPy allocates an array of its own.
  if (data == nullptr) return py::array_t<T>(shape, strides);
  return py::array_t<T>(shape, strides, data, owner);
}

py::object DenseToPython(const mxArray* array, const py::object& owner) {
  const py::ssize_t m = static_cast<py::ssize_t>(mxGetM(array));
  const py::ssize_t n = static_cast<py::ssize_t>(mxGetN(array));
  const py::ssize_t size = sizeof(double);
  // Column-major strides: in a 3 x 2 matrix they are 8 and 24 bytes, so element (1, 1) lies at
  // byte 32, the fifth double.
  return View<double>(mxGetPr(array), {m, n}, {size, size * m}, owner);
}

py::object SparseToPython(const mxArray* array, const py::object& owner) {
  const py::ssize_t n = static_cast<py::ssize_t>(mxGetN(array));
  const mwIndex* starts = mxGetJc(array);
  // The last of the n + 1 column starts is the number of stored entries; the views stop there even
  // if more room is allocated.
  const py::ssize_t stored = static_cast<py::ssize_t>(starts[n]);
  return py::make_tuple(static_cast<py::ssize_t>(mxGetM(array)), n,
                        View<double>(mxGetPr(array), {stored}, {sizeof(double)}, owner),
                        View<int64_t>(mxGetIr(array), {stored}, {sizeof(int64_t)}, owner),
                        View<int64_t>(starts, {n + 1}, {sizeof(int64_t)}, owner));
}

py::object CharToPython(const mxArray* array) {
  // One character more than the text, for the terminating NUL that mxGetString writes; pop_back
  // drops it again.
  std::string text(mxGetNumberOfElements(array) + 1, '\0');
  mxGetString(array, &text[0], static_cast<mwSize>(text.size()));
  text.pop_back();
  return py::str(text);
}

py::object ArrayToPython(const mxArray* array, const py::object& owner) {
  if (array == nullptr) return py::none();
  if (mxIsCell(array)) {
    py::list elements;
    const size_t count = mxGetNumberOfElements(array);
    // Elements belong to the cell array, so they share its owner: a view of one element keeps the
    // whole cell array alive.
    for (size_t i = 0; i < count; ++i)
      elements.append(ArrayToPython(mxGetCell(array, static_cast<mwIndex>(i)), owner));
    return std::move(elements);
  }
  if (mxIsSparse(array)) return SparseToPython(array, owner);
  if (mxIsChar(array)) return CharToPython(array);
  return DenseToPython(array, owner);
}

}  // namespace

CallInputs::CallInputs(const py::list& inputs) {
  for (const py::handle& input : inputs) {
    // Owned before the lists grow: a growth that fails frees it.
    OwnedArray converted(Convert(input));
    owned_.push_back(std::move(converted));
    // Taken from the stored owner, so pointers_ and owned_ stay in the same order, one entry per
    // input.
    pointers_.push_back(owned_.back().get());
  }
}

// The Python type alone picks the form: None becomes a 0 x 0 matrix, a list a cell row, a tuple a
// sparse matrix, and whatever is left must pass as dense.
mxArray* CallInputs::Convert(const py::handle& input) {
  if (input.is_none()) return NewEmpty();
  if (py::isinstance<py::list>(input))
    return CellRow(py::reinterpret_borrow<py::list>(input));
  if (py::isinstance<py::tuple>(input))
    return LendSparse(py::reinterpret_borrow<py::tuple>(input));
  if (py::isinstance<py::str>(input))
    return mxCreateString(input.cast<std::string>().c_str());
  return LendDense(input);
}

mxArray* CallInputs::LendDense(const py::handle& input) {
  // A C-ordered matrix is refused here rather than copied. The dimension test is separate because
  // a contiguous vector also counts as Fortran-ordered.
  if (!py::isinstance<py::array_t<double, py::array::f_style>>(input) ||
      py::reinterpret_borrow<py::array>(input).ndim() != 2)
    RefuseForm("a dense input is not a Fortran-ordered float64 matrix");
  py::array array = py::reinterpret_borrow<py::array>(input);
  // Held before lending, so that a failed growth of the list leaves no mxArray without an owner.
  buffers_.push_back(array);
  return zel_standalone::LendDenseMatrix(array.shape(0), array.shape(1),
                                         DoubleData(array));
}

mxArray* CallInputs::LendSparse(const py::tuple& input) {
  if (input.size() != 5) RefuseForm("a sparse input is not a 5-tuple");
  const py::ssize_t m = input[0].cast<py::ssize_t>();
  const py::ssize_t n = input[1].cast<py::ssize_t>();
  py::array values = RequireVector<double>(input[2], "the sparse values");
  py::array rows = RequireVector<int64_t>(input[3], "the sparse row indices");
  py::array starts = RequireVector<int64_t>(input[4], "the sparse column starts");
  // Makes the read of starts[n] below valid. The sign test matters too: n = -1 with an empty
  // starts array would satisfy the length test.
  if (m < 0 || n < 0 || starts.shape(0) != n + 1)
    RefuseForm("the sparse column starts do not fit the shape");
  const int64_t stored = IndexData(starts)[n];
  // The value and row arrays may be longer than the stored count, but not shorter.
  if (stored < 0 || stored > values.shape(0) || stored > rows.shape(0))
    RefuseForm("the sparse matrix stores more entries than it holds");
  buffers_.push_back(values);
  buffers_.push_back(rows);
  buffers_.push_back(starts);
  return zel_standalone::LendSparseMatrix(m, n, DoubleData(values), IndexData(rows),
                                          IndexData(starts));
}

mxArray* CallInputs::CellRow(const py::list& input) {
  // Owned while it is filled, so an element that is refused frees the row together with the
  // elements already set.
  OwnedArray cell(mxCreateCellMatrix(1, static_cast<mwSize>(input.size())));
  for (size_t i = 0; i < input.size(); ++i)
    mxSetCell(cell.get(), static_cast<mwIndex>(i), Convert(input[i]));
  return cell.release();
}

py::object OutputToPython(OwnedArray array) {
  if (!array) return py::none();
  // Read before release() empties the owner.
  const mxArray* raw = array.get();
  py::capsule owner(array.release(), [](void* pointer) {
    mxDestroyArray(static_cast<mxArray*>(pointer));
  });
  // Views add their own references to the capsule; text is copied, so an output of strings alone
  // is freed on return.
  return ArrayToPython(raw, owner);
}

}  // namespace zel_python
