// The one place that decides which MX/MEX interface the toolbox is built
// against: the real host (Octave's or MATLAB's mex.h) for the plug-ins, or
// the toolbox's own standalone layer for unit tests, fuzzing and benchmarks.
#ifndef ZEL_HOST_MEX_HOST_H
#define ZEL_HOST_MEX_HOST_H

#ifdef ZEL_STANDALONE_MX
#include "standalone_mx.h"
#else
#include <mex.h>
#endif

#endif
