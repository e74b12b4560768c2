// The topicseg_pipeline plug-in's entry point.
#include "gateways/plugin_bodies.h"
#include "hosts/octave/plugin_entry.h"

// TOPICSEG_LOG is ignored under kSilent, while a malformed TOPICSEG_THREADS still ends the call
// first.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  zel_host::RunPlugin(TopicsegPipeline, zel_host::PluginLog::kSilent, nlhs, plhs, nrhs,
                      prhs);
}
