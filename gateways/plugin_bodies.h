// The work of each plug-in, one function per plug-in, taking the arguments
// of a mexFunction and the call's context. The Octave and MATLAB plug-ins
// call them from their mexFunction (hosts/octave/), the Python module from
// its functions; plugins.mk names each plug-in's body (NAME_BODY), and the
// builds take the hosts' choice of body from there. A build holds the sampler bodies of
// its own variant: the full sampler core, or the visual-words-only one
// (ZEL_VISUAL_WORDS_ONLY), whose one multi-image body is ZelSampleImagesLda.
#ifndef ZEL_GATEWAYS_PLUGIN_BODIES_H
#define ZEL_GATEWAYS_PLUGIN_BODIES_H

#include "../base/call_context.h"

void ZelSampleImage(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                    const zel::CallContext& context);
#ifndef ZEL_VISUAL_WORDS_ONLY
void ZelSampleImages(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                     const zel::CallContext& context);
void ZelSampleImagesShared(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                           const zel::CallContext& context);
#else
void ZelSampleImagesLda(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                        const zel::CallContext& context);
#endif

void NeighbourAffinity(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                       const zel::CallContext& context);
void TopicWordCounts(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                     const zel::CallContext& context);
void TopicsegPipeline(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                      const zel::CallContext& context);

#endif
