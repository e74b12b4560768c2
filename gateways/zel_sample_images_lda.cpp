// zel_sample_images_lda: the multi-image sampler linked with the
// visual-words-only sampler core, a topic model over the visual words alone.
// Its gateway is the plain one; the core's set-up announces the model.
#include "gateways/zel_sampler_list.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  SampleImages(nlhs, plhs, nrhs, prhs, kPlainTrace);
}
