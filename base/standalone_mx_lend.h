// Arrays of the standalone layer that read a caller's data in place: how a
// host that holds its matrices in memory of its own (the Python module's
// NumPy buffers) hands them to a plug-in without copying them. The plug-ins
// only read their inputs, so the data are taken as const; mxDuplicateArray
// of a lent array makes an ordinary, owning copy. The caller keeps the data
// alive and unchanged until the array is destroyed; mxDestroyArray frees
// only the array itself.
#ifndef ZEL_BASE_STANDALONE_MX_LEND_H
#define ZEL_BASE_STANDALONE_MX_LEND_H

#include "standalone_mx.h"

namespace zel_standalone {

// An m-by-n real double matrix over m * n column-major values.
mxArray* LendDenseMatrix(mwSize m, mwSize n, const double* values);

// An m-by-n real double sparse matrix in compressed columns: n + 1 column
// starts, and as many row indices and values as the last start says.
mxArray* LendSparseMatrix(mwSize m, mwSize n, const double* values, const mwIndex* rows,
                          const mwIndex* columnStarts);

}  // namespace zel_standalone

#endif
