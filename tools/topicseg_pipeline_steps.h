// What the steps of topicseg_pipeline share with the steps kept in files of
// their own: the reading of inputs and the creation of outputs, which touch
// MX arrays and so stay on the calling thread, and the work of the "sites"
// and "prepare" steps apart from both, which may run on any thread.
#ifndef ZEL_TOOLS_TOPICSEG_PIPELINE_STEPS_H
#define ZEL_TOOLS_TOPICSEG_PIPELINE_STEPS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/call_context.h"
#include "base/mex_host.h"
#include "gateways/zel_gateway.h"
#include "gateways/zel_worker_pool.h"
#include "pipeline/parallel.h"
#include "pipeline/photo.h"
#include "pipeline/site_descriptors.h"
#include "pipeline/site_map.h"
#include "pipeline/site_neighbours.h"

namespace zel_steps {

// A refused input ends the step; the body reports it once everything the
// call holds is released.
[[noreturn]] void Refuse(const std::string& text);

const double* Values(const mxArray* array, const char* name);
// A whole number from `low` to 2^32 - 1, read as an array or as a value.
uint32_t Count(const mxArray* array, const char* name, double low);
uint32_t WholeNumber(double value, const char* name, double low);
// The photo and its height: P-by-C finite doubles, C 1 or 3, P = H*W.
zel_pipeline::Photo ReadPhoto(const mxArray* photoArray, const mxArray* heightArray);
zel_pipeline::Photo ReadPhoto(const mxArray* photoArray, uint32_t height);
// A site map of the photo, 1..N, as 0-based sites, with N.
zel_pipeline::SiteMap ReadSites(const mxArray* array, const zel_pipeline::Photo& photo,
                                size_t& count);

mxArray* MatrixArray(const zel_pipeline::Matrix& m);
// 0-based indices as 1-based doubles in an m-by-n matrix.
mxArray* IndexArray(const std::vector<uint32_t>& indices, size_t m, size_t n);
void CheckCounts(int nrhs, int wanted, int nlhs, int outputs, const std::string& step);

// The pool's threads as a step hands out work.
zel_pipeline::ParallelFor PoolFor(zel::WorkerPool& pool);

// What every step of one call shares: the call's threads. The pool starts
// a worker only when a step first hands out work for it, and most steps
// hand out none.
struct Step {
  int nlhs;
  int nrhs;
  const mxArray** in;
  CallOutputs& out;
  zel::WorkerPool& pool;
  zel_pipeline::ParallelFor parallel;
  const zel::CallContext& context;
};

// The threads one photo's work may use, and where it polls for interrupts.
struct Workers {
  zel::WorkerPool& pool;
  const zel_pipeline::ParallelFor& parallel;
  const zel::CallContext& context;
};

// How the "sites" step finds a photo's sites.
struct SiteOptions {
  bool slic = true;  // else square patches
  uint32_t size = 0;
  double compactness = 0;
  uint32_t rounds = 0;
};
// From the inputs method, size, compactness, iterations.
SiteOptions ReadSiteOptions(const mxArray* const* in);
// `lab` (LabOf) is read for SLIC only.
zel_pipeline::SiteMap FindSites(const std::vector<double>& lab, size_t height,
                                size_t width, const SiteOptions& options,
                                const zel_pipeline::ParallelFor& parallel);

// The options of the "prepare" step: the affinity graph's and, when
// `wordsWanted`, a dictionary's descriptor options.
struct PrepareOptions {
  uint32_t neighbours = 0;
  uint32_t scaleNeighbour = 0;
  bool wordsWanted = false;
  zel_pipeline::TextureOptions wordOptions;
  double chroma = 0;
};
// From the inputs neighbours, scale_neighbour, bins, sigmas,
// integration_sigma, chroma_weight.
PrepareOptions ReadPrepareOptions(const mxArray* const* in);

// The tied pairs of sites and their affinities, before they become a
// sparse matrix with 1 on the diagonal.
struct TiedAffinities {
  zel_pipeline::SparseColumns tied;
  std::vector<double> affinity;  // one per entry of `tied`
};
mxArray* AffinityArray(const TiedAffinities& affinities);

// What "prepare" gives for one photo: the observations, the affinities
// (when asked for) and the word descriptors (when asked for and wanted).
struct PreparedSites {
  zel_pipeline::Matrix X;
  TiedAffinities A;
  zel_pipeline::Matrix F;
};
PreparedSites PrepareSites(const zel_pipeline::Photo& photo,
                           const std::vector<double>& lab,
                           const zel_pipeline::SiteSums& sums,
                           const PrepareOptions& options, bool affinities,
                           bool descriptors, const Workers& workers);
// The descriptors as "prepare" gives them: empty when no words are wanted.
mxArray* DescriptorArray(const PreparedSites& prepared, const PrepareOptions& options);

// The steps in files of their own.
void PrepareGroup(Step& s);

}  // namespace zel_steps

#endif
