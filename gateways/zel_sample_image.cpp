// [labels, logLikelihoods, seed] = zel_sample_image(A, X, alpha, NI, C, si,
//     lambda, words, V, Eta, seed): label samples for the sites of one image
// from one Gibbs sampler. Inputs after NI are optional (see the help text).
#include <cstddef>
#include <cstdint>
#include <ostream>

#include "plugin_bodies.h"
#include "zel_gateway.h"
#include "../base/zel_log.h"
#include "../sampler/zel_sampler.h"

namespace {

enum ZelOutput { kOutputLabels = 0, kOutputLogLikelihoods, kOutputSeed };

mxArray* NewMatrix(size_t rows, size_t columns) {
  return mxCreateDoubleMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(columns),
                              mxREAL);
}

void RunSweeps(ZelSamplerType& sampler, uint32_t sweeps,
               const zel::CallContext& context) {
  for (uint32_t i = 0; i < sweeps; ++i) {
    context.PollInterrupt();
    sampler.Run();
  }
}

// Labels are 0-based inside the sampler and 1-based for the caller.
void CopyLabels(const ZelSamplerType& sampler, double* column) {
  for (size_t i = 0; i < sampler.labels.size(); ++i)
    column[i] = static_cast<double>(sampler.labels[i]) + 1.0;
}

// Sets a sampler up, takes one sample per element of NI and fills the
// requested outputs. The sampler is gone when this returns or throws.
void SampleImage(int nrhs, const mxArray* prhs[], const zel::CallContext& context,
                 CallOutputs& outputs) {
  flog << "Arguments OK" << std::endl;
  ZelSamplerType sampler;
  SetUpSampler(nrhs, prhs, sampler);

  const mxArray* NI = prhs[kInputNI];
  const size_t nSamples = mxGetNumberOfElements(NI);
  const size_t nSites = mxGetM(prhs[kInputA]);
  const bool wantLogLikelihoods = outputs.Requested(kOutputLogLikelihoods);
  outputs.Set(kOutputLabels, NewMatrix(nSites, nSamples));
  if (wantLogLikelihoods) outputs.Set(kOutputLogLikelihoods, NewMatrix(1, nSamples));

  const double* sweepCounts = mxGetPr(NI);
  double* labels = mxGetPr(outputs.Get(kOutputLabels));
  for (size_t s = 0; s < nSamples; ++s) {
    RunSweeps(sampler, LowBits32(sweepCounts[s]), context);
    CopyLabels(sampler, labels + s * nSites);
    zel::SampleReport report{s, nSamples, wantLogLikelihoods, 0.0};
    if (wantLogLikelihoods) {
      report.logLikelihood = sampler.ComputeLogLikelihood();
      mxGetPr(outputs.Get(kOutputLogLikelihoods))[s] = report.logLikelihood;
    }
    if (!context.ContinueAfter(report)) break;
  }

  if (outputs.Requested(kOutputSeed)) {
    outputs.Set(kOutputSeed, NewMatrix(1, 1));
    mxGetPr(outputs.Get(kOutputSeed))[0] = static_cast<double>(sampler.seed);
  }
}

}  // namespace

void ZelSampleImage(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                    const zel::CallContext& context) {
  RunSamplerCall(
      nlhs, plhs, context, [&] { CheckArguments(nlhs, plhs, nrhs, prhs); },
      [&](CallOutputs& outputs) { SampleImage(nrhs, prhs, context, outputs); });
}
