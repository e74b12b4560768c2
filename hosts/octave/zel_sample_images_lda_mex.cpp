// The zel_sample_images_lda plug-in's entry point.
#include "gateways/plugin_bodies.h"
#include "hosts/octave/plugin_entry.h"

// kWrites makes RunPlugin open TOPICSEG_LOG's target, which must succeed before the body runs.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  zel_host::RunPlugin(ZelSampleImagesLda, zel_host::PluginLog::kWrites, nlhs, plhs, nrhs,
                      prhs);
}
