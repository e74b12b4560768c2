// The multi-image samplers: several images swept in lockstep over one
// shared word-by-topic table. The bodies of the plug-ins are declared in
// plugin_bodies.h; these are the steps they run, in order.
#ifndef ZEL_GATEWAYS_ZEL_SAMPLER_LIST_H
#define ZEL_GATEWAYS_ZEL_SAMPLER_LIST_H

#include <memory>
#include <vector>

#include "../sampler/zel_sampler.h"
#include "../base/call_context.h"
#include "zel_gateway.h"

struct ListSamplerCall;

// One plain multi-image call (zel_sample_images) taken apart, for a caller
// that runs several at once: Prepare makes every MX read of the inputs and
// creates the outputs that receive samples, Sample sweeps and collects the
// samples with no MX call, Finish creates the seeds and the table. Prepare
// and Finish belong on the calling thread, Sample may run on any; each
// writes its log lines to the flog of the thread it runs on, and a failure
// leaves as the exception the call's work would end with. The context (its
// poll, dump file, progress display and threads; not its log) holds for
// the sampler's whole life.
class ListSampler {
 public:
  ListSampler(int nrhs, const mxArray* prhs[], const zel::CallContext& context, int nlhs);
  ~ListSampler();
  ListSampler(const ListSampler&) = delete;
  ListSampler& operator=(const ListSampler&) = delete;

  void Prepare();
  void Sample();
  void Finish();
  // Writes the state after the last sample to the context's dump file, if
  // it names one.
  void DumpLastSample() const;
  CallOutputs& outputs() { return outputs_; }

 private:
  CallOutputs outputs_;
  std::unique_ptr<ListSamplerCall> call_;
};

// The log-likelihood of all images: the sum of the images' own values and
// the term of the shared table, taken with the first image's eta. A call
// whose first image has no visual words leaves the table's term out.
double ComputeLogLikelihoodForAllImages(const std::vector<ZelSamplerType*>& samplers,
                                        const std::vector<unsigned int>& totals,
                                        const table<unsigned int>& table);

// The same from the images' own values, computed apart: added in image
// order, then the table's term, exactly as above.
double CombineLogLikelihoods(const std::vector<double>& imageTerms,
                             const std::vector<ZelSamplerType*>& samplers,
                             const std::vector<unsigned int>& totals,
                             const table<unsigned int>& table);

// Checks the cell arrays, then every image's argument list with the
// single-image check. Reports the first violation through mexErrMsgTxt.
void CheckListArguments(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// Image i's argument list: input 4 itself at position 4, element i of the
// cell array everywhere else.
std::vector<const mxArray*> ImageArguments(int nrhs, const mxArray* prhs[], size_t image);

// Creates and sets up one sampler per image, in image order; a pending
// interrupt (the context's poll) is noticed before each image.
void SetUpAllSamplers(int nrhs, const mxArray* prhs[],
                      std::vector<std::unique_ptr<ZelSamplerType>>& samplers,
                      const zel::CallContext& context);

// Refuses, by throwing its text, a set of samplers that cannot share one
// table sized from the first image: different K or V, a first image with
// words beside one without, or a table of 2^32 entries or more.
void CheckSamplersShareTable(const std::vector<ZelSamplerType*>& samplers);

// Binds every sampler to the shared table and totals, lets each add its
// words, and warns about words that no site uses.
void SetTopicTables(const std::vector<ZelSamplerType*>& samplers,
                    table<unsigned int>& table, std::vector<unsigned int>& totals);

// Output 1: a 1xJ cell array of N_i x S zero matrices.
void reserveOutput(const mxArray* prhs[], mxArray** output);

// Output 3: a 1xJ cell array of the samplers' seeds.
void CollectSeedsFromSamplers(const std::vector<ZelSamplerType*>& samplers,
                              mxArray** output);

// Output 4: the table as a V x K double matrix.
void GetWordTopicTable(const table<unsigned int>& table, mxArray** output);

#endif
