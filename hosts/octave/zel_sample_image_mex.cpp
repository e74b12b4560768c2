// The zel_sample_image plug-in's entry point.
#include "gateways/plugin_bodies.h"
#include "hosts/octave/plugin_entry.h"

// Under kWrites, a TOPICSEG_LOG file that cannot be opened ends the call before ZelSampleImage
// runs.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  zel_host::RunPlugin(ZelSampleImage, zel_host::PluginLog::kWrites, nlhs, plhs, nrhs,
                      prhs);
}
