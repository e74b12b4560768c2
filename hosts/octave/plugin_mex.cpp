// The entry point of every Octave or MATLAB plug-in. Each build compiles this
// file once per plug-in, with the body and the log kind that plugins.mk gives
// it (NAME_BODY, NAME_LOG), e.g.
//   -DZEL_PLUGIN_BODY=ZelSampleImage -DZEL_PLUGIN_LOG=kWrites
// so that a new plug-in needs no entry file of its own.
#include "gateways/plugin_bodies.h"
#include "hosts/octave/plugin_entry.h"

#if !defined(ZEL_PLUGIN_BODY) || !defined(ZEL_PLUGIN_LOG)
#error "ZEL_PLUGIN_BODY and ZEL_PLUGIN_LOG name the plug-in being built (plugins.mk)"
#endif

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  zel_host::RunPlugin(ZEL_PLUGIN_BODY, zel_host::PluginLog::ZEL_PLUGIN_LOG, nlhs, plhs,
                      nrhs, prhs);
}
