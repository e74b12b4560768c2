// topicseg_pipeline("prepare_group", photos, heights, sites, method, size,
// compactness, iterations, neighbours, scale_neighbour, bins, sigmas,
// integration_sigma, chroma_weight): the "sites" and "prepare" steps of
// every photo of a group at once.
//   photos   a cell of J photos, P-by-C doubles as every step takes them
//   heights  their J heights
//   sites    a cell of their J site maps, or empty: the sites found by
//            method, size, compactness and iterations (read only then)
// The outputs sites, X, A and F are cells of one per photo, each photo's
// what "sites" and "prepare" give it alone: its work does not depend on the
// threads it runs on. A refusal or failure names the photo (counted from
// 1); of several, the first photo's is reported, as one call after another
// would have.
//
// Few photos with many threads keep every thread busy only when each photo
// has threads of its own as well, so the call's threads are dealt out: up to
// one worker per photo, each with a pool of its share of the threads, takes
// the photos in turn. The calling thread makes every MX call, before and
// after, and polls for interrupts meanwhile; the workers stop at their next
// poll once it has seen one.
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "topicseg_pipeline_steps.h"

namespace zel_steps {
namespace {

struct GroupOptions {
  bool findSites = false;
  SiteOptions sites;
  PrepareOptions prepare;
  bool affinities = false;
  bool descriptors = false;
};

// One photo of the group: read on the calling thread, then prepared on a
// worker, which keeps what ended its work for the calling thread.
struct GroupPhoto {
  zel_pipeline::Photo photo;
  zel_pipeline::SiteMap sites;
  size_t count = 0;  // N, the sites
  PreparedSites prepared;
  std::exception_ptr error;
};

[[noreturn]] void RefuseNamingPhoto(const std::exception_ptr& error, size_t j) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& failure) {
    Refuse("photo " + std::to_string(j + 1) + ": " + failure.what());
  }
}

void CheckGroupCounts(Step& s) {
  CheckCounts(s.nrhs, 14, s.nlhs, 4, "prepare_group");
  if (!mxIsCell(s.in[1]) || mxIsEmpty(s.in[1]))
    Refuse("the photos must be a cell of at least one photo");
}

GroupOptions ReadGroupOptions(Step& s) {
  GroupOptions options;
  options.findSites = mxIsEmpty(s.in[3]);
  if (options.findSites) options.sites = ReadSiteOptions(s.in + 4);
  options.prepare = ReadPrepareOptions(s.in + 8);
  options.affinities = s.out.Requested(2);
  options.descriptors = s.out.Requested(3);
  return options;
}

// Element j of a cell, a full real double matrix (a cell element never set
// is none).
const mxArray* Element(const mxArray* cell, size_t j, const char* name) {
  const mxArray* element = mxGetCell(cell, static_cast<mwIndex>(j));
  if (element == nullptr)
    Refuse(std::string(name) + " must be a full real double matrix");
  Values(element, name);
  return element;
}

// Every photo with its given site map, in order.
std::vector<GroupPhoto> ReadGroup(Step& s, const GroupOptions& options) {
  const mxArray* photos = s.in[1];
  const size_t J = mxGetNumberOfElements(photos);
  const double* heights = Values(s.in[2], "the heights");
  if (mxGetNumberOfElements(s.in[2]) != J)
    Refuse("give one height per photo: " + std::to_string(J) + " photos but " +
           std::to_string(mxGetNumberOfElements(s.in[2])) + " heights");
  if (!options.findSites && (!mxIsCell(s.in[3]) || mxGetNumberOfElements(s.in[3]) != J))
    Refuse("the site maps must be a cell of one per photo, " + std::to_string(J) +
           ", or empty");
  std::vector<GroupPhoto> group(J);
  for (size_t j = 0; j < J; ++j) {
    try {
      const mxArray* photo = Element(photos, j, "the photo");
      group[j].photo = ReadPhoto(photo, WholeNumber(heights[j], "the photo's height", 1));
      if (!options.findSites)
        group[j].sites = ReadSites(Element(s.in[3], j, "the site map"), group[j].photo,
                                   group[j].count);
    } catch (const std::invalid_argument&) {
      RefuseNamingPhoto(std::current_exception(), j);
    }
  }
  return group;
}

void PreparePhoto(GroupPhoto& one, const GroupOptions& options, const Workers& workers) {
  const zel_pipeline::Photo& photo = one.photo;
  const std::vector<double> lab = zel_pipeline::LabOf(photo, workers.parallel);
  if (options.findSites) {
    one.sites =
        FindSites(lab, photo.height, photo.width, options.sites, workers.parallel);
    one.count = size_t(*std::max_element(one.sites.begin(), one.sites.end())) + 1;
    workers.context.PollInterrupt();
  }
  const zel_pipeline::SiteSums sums(one.sites, one.count);
  one.prepared = PrepareSites(photo, lab, sums, options.prepare, options.affinities,
                              options.descriptors, workers);
}

// The photos on `slots` workers at once, worker k with threads[k] threads.
void PrepareAtOnce(std::vector<GroupPhoto>& group, const GroupOptions& options,
                   const std::vector<unsigned>& threads, Step& s) {
  std::atomic<size_t> next{0};
  std::atomic<size_t> firstFailure{group.size()};
  std::atomic<bool> stop{false};
  zel::CallContext context;
  context.pollInterrupt = [&stop] {
    if (stop) throw zel::Interrupted();
  };
  auto slot = [&](size_t k) {
    zel::WorkerPool pool(threads[k]);
    const zel_pipeline::ParallelFor parallel = PoolFor(pool);
    const Workers workers{pool, parallel, context};
    for (size_t j = next++; j < group.size() && !stop && j < firstFailure; j = next++) {
      try {
        PreparePhoto(group[j], options, workers);
      } catch (...) {
        group[j].error = std::current_exception();
        size_t seen = firstFailure;
        while (j < seen && !firstFailure.compare_exchange_weak(seen, j)) {
        }
      }
    }
  };
  bool interrupted = false;
  zel::WorkerPool photos(static_cast<unsigned>(threads.size()),
                         zel::WorkerPool::Supervised());
  photos.RunSupervised(threads.size(), slot, [&] {
    if (interrupted) return;
    try {
      s.context.PollInterrupt();
    } catch (const zel::Interrupted&) {
      interrupted = true;
      stop = true;
    }
  });
  if (interrupted) throw zel::Interrupted();
}

// The call's threads dealt out to up to one worker per photo, the first
// workers taking one more where they do not divide evenly.
std::vector<unsigned> ThreadShares(unsigned callThreads, size_t photos) {
  const size_t slots = std::min<size_t>(callThreads, photos);
  std::vector<unsigned> shares(slots, callThreads / unsigned(slots));
  for (size_t k = 0; k < callThreads % slots; ++k) ++shares[k];
  return shares;
}

void PrepareAll(std::vector<GroupPhoto>& group, const GroupOptions& options, Step& s) {
  const std::vector<unsigned> shares = ThreadShares(s.pool.threads(), group.size());
  if (shares.size() < 2) {
    for (size_t j = 0; j < group.size(); ++j) {
      try {
        PreparePhoto(group[j], options, Workers{s.pool, s.parallel, s.context});
      } catch (const std::exception&) {
        RefuseNamingPhoto(std::current_exception(), j);
      }
    }
    return;
  }
  PrepareAtOnce(group, options, shares, s);
  for (size_t j = 0; j < group.size(); ++j)
    if (group[j].error) RefuseNamingPhoto(group[j].error, j);
}

// A 1-by-J cell, owned by output `slot`, filled by `element`.
void SetCells(Step& s, int slot, size_t J,
              const std::function<mxArray*(size_t)>& element) {
  if (!s.out.Requested(slot)) return;
  mxArray* cell = mxCreateCellMatrix(1, static_cast<mwSize>(J));
  s.out.Set(slot, cell);
  for (size_t j = 0; j < J; ++j) mxSetCell(cell, static_cast<mwIndex>(j), element(j));
}

}  // namespace

void PrepareGroup(Step& s) {
  CheckGroupCounts(s);
  const GroupOptions options = ReadGroupOptions(s);
  std::vector<GroupPhoto> group = ReadGroup(s, options);
  PrepareAll(group, options, s);
  const size_t J = group.size();
  SetCells(s, 0, J, [&](size_t j) {
    return IndexArray(group[j].sites, group[j].photo.height, group[j].photo.width);
  });
  SetCells(s, 1, J, [&](size_t j) { return MatrixArray(group[j].prepared.X); });
  SetCells(s, 2, J, [&](size_t j) { return AffinityArray(group[j].prepared.A); });
  SetCells(s, 3, J,
           [&](size_t j) { return DescriptorArray(group[j].prepared, options.prepare); });
}

}  // namespace zel_steps
