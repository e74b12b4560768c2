/* What Octave itself spends on an N-by-N output of a plug-in: creates one
   without writing it and returns it. Called by octave_affinity.m to show
   the part of neighbour_affinity's time that no plug-in can save. */
#include "mex.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const mwSize n = (mwSize)mxGetScalar(prhs[0]);
  (void)nlhs;
  (void)nrhs;
  plhs[0] = mxCreateUninitNumericMatrix(n, n, mxDOUBLE_CLASS, mxREAL);
}
