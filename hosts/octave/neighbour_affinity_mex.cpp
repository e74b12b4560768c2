// The neighbour_affinity plug-in's entry point.
#include "gateways/plugin_bodies.h"
#include "hosts/octave/plugin_entry.h"

// With kSilent, TOPICSEG_LOG is not read, so a bad log path cannot end this call.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  zel_host::RunPlugin(NeighbourAffinity, zel_host::PluginLog::kSilent, nlhs, plhs, nrhs,
                      prhs);
}
