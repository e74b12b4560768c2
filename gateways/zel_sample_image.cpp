// [labels, logLikelihoods, seed] = zel_sample_image(A, X, alpha, NI, C, si,
//     lambda, words, V, Eta, seed): label samples for the sites of one image
// from one Gibbs sampler. Inputs after NI are optional (see the help text).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <ostream>
#include <string>

#include "gateways/zel_log.h"
#include "host/mex_host.h"
#include "sampler/zel_messages.h"
#include "sampler/zel_sampler.h"

namespace {

namespace msg = zel_messages;

enum ZelOutput { kOutputLabels = 0, kOutputLogLikelihoods, kOutputSeed };

struct ArrayDeleter {
  void operator()(mxArray* array) const { mxDestroyArray(array); }
};
typedef std::unique_ptr<mxArray, ArrayDeleter> OwnedArray;

// The outputs stay ours until the call has succeeded, so a failed call
// leaves nothing in the host's slots and frees them on the way out.
struct Outputs {
  OwnedArray labels;
  OwnedArray logLikelihoods;
  OwnedArray seed;
};

OwnedArray NewMatrix(size_t rows, size_t columns) {
  return OwnedArray(mxCreateDoubleMatrix(static_cast<mwSize>(rows),
                                         static_cast<mwSize>(columns), mxREAL));
}

void RunSweeps(ZelSamplerType& sampler, uint32_t sweeps) {
  for (uint32_t i = 0; i < sweeps; ++i) sampler.Run();
}

// Labels are 0-based inside the sampler and 1-based for the caller.
void CopyLabels(const ZelSamplerType& sampler, double* column) {
  for (size_t i = 0; i < sampler.labels.size(); ++i)
    column[i] = static_cast<double>(sampler.labels[i]) + 1.0;
}

// Sets a sampler up, takes one sample per element of NI and fills the
// requested outputs. The sampler is gone when this returns or throws.
void SampleImage(int nlhs, int nrhs, const mxArray* prhs[], Outputs& outputs) {
  ZelSamplerType sampler;
  SetUpSampler(nrhs, prhs, sampler);

  const mxArray* NI = prhs[kInputNI];
  const size_t nSamples = mxGetNumberOfElements(NI);
  const size_t nSites = mxGetM(prhs[kInputA]);
  const bool wantLogLikelihoods = nlhs > kOutputLogLikelihoods;
  outputs.labels = NewMatrix(nSites, nSamples);
  if (wantLogLikelihoods) outputs.logLikelihoods = NewMatrix(1, nSamples);

  const double* sweepCounts = mxGetPr(NI);
  double* labels = mxGetPr(outputs.labels.get());
  for (size_t s = 0; s < nSamples; ++s) {
    RunSweeps(sampler, LowBits32(sweepCounts[s]));
    CopyLabels(sampler, labels + s * nSites);
    if (wantLogLikelihoods)
      mxGetPr(outputs.logLikelihoods.get())[s] = sampler.ComputeLogLikelihood();
  }

  if (nlhs > kOutputSeed) {
    outputs.seed = NewMatrix(1, 1);
    mxGetPr(outputs.seed.get())[0] = static_cast<double>(sampler.seed);
  }
}

void HandOver(Outputs& outputs, mxArray* plhs[]) {
  plhs[kOutputLabels] = outputs.labels.release();
  if (outputs.logLikelihoods)
    plhs[kOutputLogLikelihoods] = outputs.logLikelihoods.release();
  if (outputs.seed) plhs[kOutputSeed] = outputs.seed.release();
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  zel_init_log();
  // Outside the handler: the host's error report is itself a standard
  // exception, which the handler would otherwise catch and re-word.
  CheckArguments(nlhs, plhs, nrhs, prhs);
  flog << "Arguments OK" << std::endl;

  std::string failure;
  bool failed = false;
  {
    Outputs outputs;
    try {
      SampleImage(nlhs, nrhs, prhs, outputs);
      HandOver(outputs, plhs);
    } catch (const char* text) {
      failed = true;
      failure = text ? text : msg::kUnidentified;
    } catch (const std::exception& error) {
      failed = true;
      failure = error.what();
    } catch (...) {
      failed = true;
      failure = msg::kUnidentified;
    }
  }
  zel_close_log();
  // Reported only once nothing of the call is left to clean up.
  if (failed) mexErrMsgTxt(failure.c_str());
}
