// Linked into every plug-in: the interface version the host asks for.
#include "base/mex_host.h"

extern "C" const char* mexVersion() { return "MATLAB R14 native"; }
