// zel_sample_images: samples several images together over one shared
// word-by-topic table.
#include "gateways/zel_sampler_list.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  SampleImages(nlhs, plhs, nrhs, prhs, kPlainTrace);
}
