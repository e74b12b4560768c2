// The one place that decides which MX/MEX interface the toolbox is built
// against: the real host (Octave's or MATLAB's mex.h) for the plug-ins, or
// the toolbox's own standalone layer, on which the Python package, the unit
// tests, fuzzing and benchmarks run.
#ifndef ZEL_BASE_MEX_HOST_H
#define ZEL_BASE_MEX_HOST_H

#ifdef ZEL_STANDALONE_MX
#include "standalone_mx.h"
#else
#include <mex.h>
#endif

#endif
