// The Python module's arrays on their way into and out of a plug-in body.
// The package's Python code hands over every input already in the form a
// plug-in reads (topicseg/_inputs.py): a Fortran-ordered float64 matrix, a
// sparse matrix as (rows, columns, values, row indices, column starts) with
// float64 values and int64 indices, a list for a cell row, or None for an
// empty matrix, or a str for a row of characters. Inputs are lent to the plug-in, never
// copied; outputs become NumPy arrays over the plug-in's own memory, never copied either.
#ifndef ZEL_HOSTS_PYTHON_NUMPY_ARRAYS_H
#define ZEL_HOSTS_PYTHON_NUMPY_ARRAYS_H

#include <pybind11/pybind11.h>

#include <vector>

#include "gateways/zel_gateway.h"

namespace zel_python {

namespace py = pybind11;

// One call's inputs as arrays of the standalone layer. Built and destroyed
// with the interpreter lock held; in between the arrays may be read without
// it, since the NumPy buffers they read stay referenced here.
class CallInputs {
 public:
  explicit CallInputs(const py::list& inputs);
  CallInputs(const CallInputs&) = delete;
  CallInputs& operator=(const CallInputs&) = delete;

  int count() const { return static_cast<int>(pointers_.size()); }
  const mxArray** arrays() { return pointers_.data(); }

 private:
  mxArray* Convert(const py::handle& input);
  mxArray* LendDense(const py::handle& input);
  mxArray* LendSparse(const py::tuple& input);
  mxArray* CellRow(const py::list& input);

  std::vector<py::object> buffers_;  // what the lent arrays read
  std::vector<OwnedArray> owned_;
  std::vector<const mxArray*> pointers_;
};

// An output as a Python object, taking ownership of `array`: a double matrix
// becomes a Fortran-ordered float64 ndarray over the array's data, a cell
// row a list of such, a sparse matrix the tuple form of the inputs. The
// NumPy arrays keep the plug-in's array alive until the last one is gone.
py::object OutputToPython(OwnedArray array);

}  // namespace zel_python

#endif
