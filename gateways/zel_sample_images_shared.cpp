// zel_sample_images_shared: the multi-image sampler whose trace announces
// that the parametric term is shared among the images.
#include "gateways/zel_sampler_list.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  SampleImages(nlhs, plhs, nrhs, prhs, kSharedParametricTrace);
}
