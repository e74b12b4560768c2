// The multi-image samplers: several images swept in lockstep over one
// shared word-by-topic table. The bodies of the plug-ins are declared in
// plugin_bodies.h; these are the steps they run, in order.
#ifndef ZEL_GATEWAYS_ZEL_SAMPLER_LIST_H
#define ZEL_GATEWAYS_ZEL_SAMPLER_LIST_H

#include <memory>
#include <vector>

#include "../sampler/zel_sampler.h"
#include "../base/call_context.h"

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

// Copies every sampler's labels, plus 1, into column `sample` (0-based) of
// its element of output 1.
void CollectSamplesForAllImages(const std::vector<ZelSamplerType*>& samplers,
                                unsigned sample, mxArray* output);

// Output 3: a 1xJ cell array of the samplers' seeds.
void CollectSeedsFromSamplers(const std::vector<ZelSamplerType*>& samplers,
                              mxArray** output);

// Output 4: the table as a V x K double matrix.
void GetWordTopicTable(const table<unsigned int>& table, mxArray** output);

#endif
