// topicseg_pipeline's "chains" step: the chains of one segmentation, each a
// zel_sample_images call of its own seed, sampled at the same time.
//   [labels, loglik, seeds, table, errors] = ("chains", seeds, A, X, alpha,
//       NI, C, si, lambda, words, V, eta)
// takes the inputs of zel_sample_images but its last (every image of chain
// c is seeded with seeds(c)) and gives 1-by-C cells: chain c's four outputs
// of that call, bit for bit, and the text of the failure that ended it
// ("" for none; its outputs are then empty). An argument error, running
// out of memory or an interrupt ends the whole step instead. The log holds
// every chain's lines in chain order, as the calls one after the other
// write them: the first chain's as it writes them, each next one's from
// when the one before has finished. The dump file ends with the last
// chain's state. The call's threads are split among the chains, which
// changes no result. Every MX call is made on the calling thread; the
// sweeps run on workers.
#ifndef ZEL_TOOLS_TOPICSEG_CHAINS_H
#define ZEL_TOOLS_TOPICSEG_CHAINS_H

#include "base/call_context.h"

void SampleChainsStep(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                      const zel::CallContext& context);

#endif
