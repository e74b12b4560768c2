// The multi-image gateway shared by zel_sample_images, its _shared build and
// its _lda build: checks the cell-array inputs, sets up one sampler per
// image, binds them all to one word-by-topic table, sweeps them in lockstep
// and returns the samples, the log-likelihoods, the seeds and the table.
#include "zel_sampler_list.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <exception>
#include <memory>
#include <sstream>

#include <boost/timer/progress_display.hpp>

#include "../sampler/zel_messages.h"
#include "plugin_bodies.h"
#include "zel_gateway.h"
#include "../base/zel_log.h"
#include "zel_sampler_dump.h"
#include "zel_worker_pool.h"

namespace msg = zel_messages;

// Everything one multi-image call works on, from the set-up of its samplers
// to its outputs. It lives in the work function's frame (or a ListSampler),
// so that all of it is released however the call ends.
struct ListSamplerCall {
  ListSamplerCall(int nrhsIn, const mxArray** prhsIn, const zel::CallContext& contextIn,
                  CallOutputs& outputsIn)
      : nrhs(nrhsIn), prhs(prhsIn), context(contextIn), outputs(outputsIn) {}

  const int nrhs;
  const mxArray** const prhs;
  const zel::CallContext& context;
  CallOutputs& outputs;

  std::vector<std::unique_ptr<ZelSamplerType>> owned;
  std::vector<ZelSamplerType*> samplers;  // the owned ones, in image order
  table<unsigned int> wordTopicTable;
  std::vector<unsigned int> topicTotals;
  double* logLikelihoods = nullptr;  // output 2's data, when it is asked for
  // Each image's element of output 1, found once so that the samples go
  // in with no MX call (they may be taken on a worker thread).
  std::vector<double*> labelData;
  std::vector<unsigned> schedule;  // the sweeps before each sample
  // Each image's log-likelihood only reads its own sampler, and without
  // the word term the images share nothing at all, so their sweeps and
  // refits may run on worker threads too; null when everything runs one
  // image after the other.
  std::unique_ptr<zel::WorkerPool> pool;
  bool sweepsApart = false;
};

namespace {

size_t ImageCount(const mxArray* prhs[]) { return mxGetN(prhs[kInputA]); }

size_t SampleCount(const mxArray* prhs[]) {
  return mxGetNumberOfElements(prhs[kInputNI]);
}

std::vector<ZelSamplerType*> RawPointers(
    const std::vector<std::unique_ptr<ZelSamplerType>>& owned) {
  std::vector<ZelSamplerType*> samplers;
  samplers.reserve(owned.size());
  for (const std::unique_ptr<ZelSamplerType>& sampler : owned)
    samplers.push_back(sampler.get());
  return samplers;
}

// Every input but the shared sweep schedule is a cell array with one
// element per image; J is the column count of the first.
void CheckCellShapes(int nrhs, const mxArray* prhs[]) {
  for (int j = 0; j < nrhs; ++j)
    if (j != kInputNI && !mxIsCell(prhs[j])) mexErrMsgTxt(msg::kNotCell);
  const size_t images = ImageCount(prhs);
  for (int j = 0; j < nrhs; ++j) {
    if (j == kInputNI) continue;
    if (mxGetN(prhs[j]) != images) mexErrMsgTxt(msg::kIncoherentCells);
    // An N-d cell array would pass for the row of all its elements.
    if (mxGetM(prhs[j]) != 1 || mxGetNumberOfDimensions(prhs[j]) > 2)
      mexErrMsgTxt(msg::kCellNotRow);
  }
  // Without a first image there is no K or V to size the table from.
  if (images == 0) mexErrMsgTxt(msg::kNoImages);
}

// The per-image check reads every element as an array: an element that
// holds none is refused before it gets there.
void CheckEveryElementHoldsAnArray(const std::vector<const mxArray*>& list) {
  for (const mxArray* argument : list)
    if (argument == nullptr) mexErrMsgTxt(msg::kEmptyCellElement);
}

// Whether the trace announces that the parametric term is shared among the
// images: the one difference between the full multi-image plug-ins that is
// not chosen when the sampler core is compiled.
enum ListSamplerTrace { kPlainTrace, kSharedParametricTrace };

enum ListOutput { kOutputLabels = 0, kOutputLogLikelihoods, kOutputSeeds, kOutputTable };

// What one image's work on a worker left: the log lines it wrote and the
// error that ended it, replayed on the calling thread in image order.
struct ImageOutcome {
  std::ostringstream log;
  std::exception_ptr error;
};

// Runs work(i) for every image on the pool, each image's log lines and
// error kept apart; then, in image order, writes each image's lines and
// ends the call with the first error, so that the log and the message are
// those of the images run one after the other (which stop at that image).
void RunImagesApart(ListSamplerCall& call, const std::function<void(size_t)>& work) {
  std::vector<ImageOutcome> outcomes(call.samplers.size());
  call.pool->Run(outcomes.size(), [&](size_t i) {
    const ScopedLog capture(outcomes[i].log.rdbuf());
    try {
      work(i);
    } catch (...) {
      outcomes[i].error = std::current_exception();
    }
  });
  for (ImageOutcome& outcome : outcomes) {
    const std::string lines = outcome.log.str();
    if (!lines.empty()) flog << lines << std::flush;
    if (outcome.error) std::rethrow_exception(outcome.error);
  }
}

// A pool for the images of the call, when it has several and may use more
// than one thread: one worker per image at most, the calling thread
// supervising.
void StartPool(ListSamplerCall& call) {
#ifdef ZEL_VISUAL_WORDS_ONLY
  // The images share the word table in every sweep, and an image's
  // log-likelihood is a few terms a topic: threads would cost more to
  // start than they could ever save.
  (void)call;
#else
  const size_t images = call.samplers.size();
  const unsigned threads =
      static_cast<unsigned>(std::min<size_t>(zel::CallThreads(call.context), images));
  if (threads < 2) return;
  call.pool = std::make_unique<zel::WorkerPool>(threads, zel::WorkerPool::Supervised());
  call.sweepsApart = !call.samplers.front()->useVisualWords;
#endif
}

// One image's sweeps of a sample on a worker: how many it completed, and
// the lines and error of the sweep that failed, if one did.
struct ImageSweeps {
  std::atomic<unsigned> completed{0};
  ImageOutcome outcome;
};

// The sweeps of one sample with every image on a worker, each image going
// through all its sweeps on its own. The calling thread polls for an
// interrupt meanwhile and draws a sweep's star once every image has done
// it. The call then ends as the images run one after the other would have
// ended it: at the first failure in (sweep, image) order, with the stars of
// the sweeps before it and that image's lines.
void RunSweepsApart(ListSamplerCall& call, unsigned sweeps,
                    boost::timer::progress_display* progress) {
  const size_t images = call.samplers.size();
  std::vector<ImageSweeps> runs(images);
  std::atomic<unsigned> firstFailure{sweeps};  // no image sweeps past it
  std::atomic<bool> stop{false};
  auto sweepImage = [&](size_t i) {
    ImageSweeps& run = runs[i];
    const ScopedLog capture(run.outcome.log.rdbuf());
    for (unsigned sweep = 0; sweep < sweeps; ++sweep) {
      if (stop || sweep > firstFailure) return;
      try {
        call.samplers[i]->Run();
      } catch (...) {
        run.outcome.error = std::current_exception();
        unsigned seen = firstFailure;
        while (sweep < seen && !firstFailure.compare_exchange_weak(seen, sweep)) {
        }
        return;
      }
      run.completed = sweep + 1;
    }
  };
  unsigned drawn = 0;
  auto draw = [&](unsigned upTo) {
    for (; drawn < upTo; ++drawn)
      if (progress) ++*progress;
  };
  bool interrupted = false;
  call.pool->RunSupervised(images, sweepImage, [&] {
    if (!interrupted) {
      try {
        call.context.PollInterrupt();
      } catch (const zel::Interrupted&) {
        interrupted = true;
        stop = true;
      }
    }
    unsigned everyImage = sweeps;
    for (const ImageSweeps& run : runs)
      everyImage = std::min<unsigned>(everyImage, run.completed);
    draw(everyImage);
  });
  if (interrupted) throw zel::Interrupted();
  for (ImageSweeps& run : runs) {
    if (!run.outcome.error || run.completed != firstFailure) continue;
    draw(firstFailure);
    const std::string lines = run.outcome.log.str();
    if (!lines.empty()) flog << lines << std::flush;
    std::rethrow_exception(run.outcome.error);
  }
  draw(sweeps);
}

double LogLikelihoodOfAllImages(ListSamplerCall& call) {
  if (!call.pool)
    return ComputeLogLikelihoodForAllImages(call.samplers, call.topicTotals,
                                            call.wordTopicTable);
  std::vector<double> imageTerms(call.samplers.size());
  RunImagesApart(
      call, [&](size_t i) { imageTerms[i] = call.samplers[i]->ComputeLogLikelihood(); });
  return CombineLogLikelihoods(imageTerms, call.samplers, call.topicTotals,
                               call.wordTopicTable);
}

void SetUpSamplers(ListSamplerCall& call) {
  SetUpAllSamplers(call.nrhs, call.prhs, call.owned, call.context);
  call.samplers = RawPointers(call.owned);
  CheckSamplersShareTable(call.samplers);
  flog << "All samplers are (almost) ready" << std::endl;
}

// Sizes the table and totals from the first image and, when it has words,
// fills them from every image.
void PrepareSharedTable(ListSamplerCall& call) {
  const ZelSamplerType& first = *call.samplers.front();
  const unsigned K = first.nTopics;
  const unsigned V = first.dictionarySize;
  flog << K << " topics, and " << V << " visual words" << std::endl;

  call.topicTotals.assign(K, 0u);
  call.wordTopicTable.rows = V;
  call.wordTopicTable.columns = K;
  call.wordTopicTable.data.assign(static_cast<size_t>(V) * K, 0u);
  if (first.useVisualWords) {
    SetTopicTables(call.samplers, call.wordTopicTable, call.topicTotals);
    flog << "The topic tables are ready" << std::endl;
  } else {
    flog << "Not using the patches" << std::endl;
  }
}

// The outputs that receive samples, created before the first sweep.
void ReserveSampleOutputs(ListSamplerCall& call) {
  mxArray* labels = nullptr;
  reserveOutput(call.prhs, &labels);
  call.outputs.Set(kOutputLabels, labels);
  call.labelData.resize(call.samplers.size());
  for (size_t i = 0; i < call.samplers.size(); ++i)
    call.labelData[i] = mxGetPr(mxGetCell(labels, static_cast<mwIndex>(i)));
  flog << "Memory reserved for output results" << std::endl << std::endl;
  if (!call.outputs.Requested(kOutputLogLikelihoods)) return;
  call.outputs.Set(kOutputLogLikelihoods,
                   mxCreateDoubleMatrix(1, SampleCount(call.prhs), mxREAL));
  call.logLikelihoods = mxGetPr(call.outputs.Get(kOutputLogLikelihoods));
}

// The star bar of one sample on the log, when the context draws it.
std::unique_ptr<boost::timer::progress_display> ProgressDisplay(
    const ListSamplerCall& call, unsigned sweeps) {
  if (!call.context.progressDisplay) return nullptr;
  return std::make_unique<boost::timer::progress_display>(sweeps, flog, "\n", "", "");
}

void RunSweeps(ListSamplerCall& call, unsigned sweeps) {
  const std::unique_ptr<boost::timer::progress_display> progress =
      ProgressDisplay(call, sweeps);
  if (call.sweepsApart) {
    RunSweepsApart(call, sweeps, progress.get());
    return;
  }
  for (unsigned sweep = 0; sweep < sweeps; ++sweep) {
    for (ZelSamplerType* sampler : call.samplers) {
      call.context.PollInterrupt();
      sampler->Run();
    }
    if (progress) ++*progress;
  }
}

// Copies every sampler's labels, plus 1, into column `sample` (0-based) of
// its element of output 1, whose data `labelData` holds.
void CollectSamplesForAllImages(const std::vector<ZelSamplerType*>& samplers,
                                unsigned sample, const std::vector<double*>& labelData) {
  for (size_t i = 0; i < samplers.size(); ++i) {
    const ZelSamplerType& sampler = *samplers[i];
    double* column = labelData[i] + static_cast<size_t>(sample) * sampler.nSites;
    for (unsigned site = 0; site < sampler.nSites; ++site)
      column[site] = sampler.labels[site] + 1.0;
  }
}

// Sweeps, collects and saves sample `s` (0-based) of `S`; false when the
// context's after-sample hook ends the sampling there.
bool TakeSample(ListSamplerCall& call, size_t s, size_t S, unsigned sweeps) {
  const clock_t start = clock();
  RunSweeps(call, sweeps);
  CollectSamplesForAllImages(call.samplers, static_cast<unsigned>(s), call.labelData);
  flog << "Collected sample " << s + 1 << "/" << S << ". Number of iterations " << sweeps
       << ". ";
  if (!call.context.dumpPath.empty())
    SaveAllSamplersStates(call.samplers, static_cast<unsigned>(s), call.context.dumpPath);
  zel::SampleReport report{s, S, call.logLikelihoods != nullptr, 0.0};
  if (call.logLikelihoods != nullptr) {
    report.logLikelihood = LogLikelihoodOfAllImages(call);
    call.logLikelihoods[s] = report.logLikelihood;
  }
  flog << "Total time: " << (clock() - start) * 0.000001 << std::endl;
  return call.context.ContinueAfter(report);
}

void CollectFinalOutputs(ListSamplerCall& call) {
  if (call.outputs.Requested(kOutputSeeds)) {
    mxArray* seeds = nullptr;
    CollectSeedsFromSamplers(call.samplers, &seeds);
    call.outputs.Set(kOutputSeeds, seeds);
  }
  if (call.outputs.Requested(kOutputTable)) {
    mxArray* counts = nullptr;
    GetWordTopicTable(call.wordTopicTable, &counts);
    call.outputs.Set(kOutputTable, counts);
  }
}

// Everything before the first sweep: every MX read of the inputs and the
// creation of the outputs that receive samples.
void PrepareListSampler(ListSamplerCall& call, ListSamplerTrace trace) {
  flog << "Arguments OK" << std::endl;
  if (trace == kSharedParametricTrace)
    flog << "Sharing parametric term among images" << std::endl;
  SetUpSamplers(call);
  PrepareSharedTable(call);
  StartPool(call);
  flog << "Read hyperparameters" << std::endl;
  ReserveSampleOutputs(call);
  const double* schedule = mxGetPr(call.prhs[kInputNI]);
  const size_t S = SampleCount(call.prhs);
  call.schedule.resize(S);
  for (size_t s = 0; s < S; ++s) call.schedule[s] = LowBits32(schedule[s]);
}

// The sweeps and samples, with no MX call.
void SampleListSampler(ListSamplerCall& call) {
  flog << "Start the sampler" << std::endl;
  const size_t S = call.schedule.size();
  for (size_t s = 0; s < S; ++s)
    if (!TakeSample(call, s, S, call.schedule[s])) break;
}

void RunListSampler(ListSamplerCall& call, ListSamplerTrace trace) {
  PrepareListSampler(call, trace);
  SampleListSampler(call);
  CollectFinalOutputs(call);
}

void SampleImages(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                  const zel::CallContext& context, ListSamplerTrace trace) {
  RunSamplerCall(
      nlhs, plhs, context, [&] { CheckListArguments(nlhs, plhs, nrhs, prhs); },
      [&](CallOutputs& outputs) {
        ListSamplerCall call(nrhs, prhs, context, outputs);
        RunListSampler(call, trace);
      });
}

}  // namespace

ListSampler::ListSampler(int nrhs, const mxArray* prhs[], const zel::CallContext& context,
                         int nlhs)
    : outputs_(nlhs),
      call_(std::make_unique<ListSamplerCall>(nrhs, prhs, context, outputs_)) {}

ListSampler::~ListSampler() = default;

void ListSampler::Prepare() { PrepareListSampler(*call_, kPlainTrace); }

void ListSampler::Sample() { SampleListSampler(*call_); }

void ListSampler::Finish() { CollectFinalOutputs(*call_); }

void ListSampler::DumpLastSample() const {
  if (call_->context.dumpPath.empty() || call_->schedule.empty()) return;
  SaveAllSamplersStates(call_->samplers,
                        static_cast<unsigned>(call_->schedule.size() - 1),
                        call_->context.dumpPath);
}

std::vector<const mxArray*> ImageArguments(int nrhs, const mxArray* prhs[],
                                           size_t image) {
  std::vector<const mxArray*> list(static_cast<size_t>(nrhs));
  for (int j = 0; j < nrhs; ++j)
    list[j] = j == kInputNI ? prhs[j] : mxGetCell(prhs[j], static_cast<mwIndex>(image));
  return list;
}

void CheckListArguments(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs < 4 || nrhs > kInputCountMax) mexErrMsgTxt(msg::kWrongInputCount);
  CheckCellShapes(nrhs, prhs);
  const size_t images = ImageCount(prhs);
  for (size_t i = 0; i < images; ++i) {
    std::vector<const mxArray*> list = ImageArguments(nrhs, prhs, i);
    CheckEveryElementHoldsAnArray(list);
    CheckArguments(nlhs, plhs, nrhs, list.data());
  }
}

void SetUpAllSamplers(int nrhs, const mxArray* prhs[],
                      std::vector<std::unique_ptr<ZelSamplerType>>& samplers,
                      const zel::CallContext& context) {
  const size_t images = ImageCount(prhs);
  samplers.clear();
  samplers.resize(images);
  for (size_t i = 0; i < images; ++i) {
    context.PollInterrupt();
    samplers[i] = std::make_unique<ZelSamplerType>();
    std::vector<const mxArray*> list = ImageArguments(nrhs, prhs, i);
    flog << "Setting up sampler " << i + 1 << std::endl;
    SetUpSampler(nrhs, list.data(), *samplers[i]);
  }
}

void CheckSamplersShareTable(const std::vector<ZelSamplerType*>& samplers) {
  const ZelSamplerType& first = *samplers.front();
  for (const ZelSamplerType* sampler : samplers) {
    if (sampler->nTopics != first.nTopics) throw msg::kTopicCountsDiffer;
    if (sampler->dictionarySize != first.dictionarySize)
      throw msg::kDictionarySizesDiffer;
    // Every sampler fills the table from its own words; one without words
    // would index it with none. The reverse case (a first image without
    // words) attaches no table at all and fails at the first sweep.
    if (first.useVisualWords && !sampler->useVisualWords) throw msg::kWordsMissing;
  }
  const uint64_t entries =
      static_cast<uint64_t>(first.nTopics) * static_cast<uint64_t>(first.dictionarySize);
  if (entries >= (uint64_t{1} << 32)) throw msg::kTableTooLarge;
}

void SetTopicTables(const std::vector<ZelSamplerType*>& samplers,
                    table<unsigned int>& table, std::vector<unsigned int>& totals) {
  for (ZelSamplerType* sampler : samplers) {
    sampler->SetTopicTables(&table, &totals);
    sampler->FillTopicTables();
  }

  const unsigned K = samplers.front()->nTopics;
  const unsigned V = samplers.front()->dictionarySize;
  if (V == 0) return;
  unsigned used = 0;
  unsigned largestUsed = 0;
  for (unsigned w = 0; w < V; ++w) {
    const unsigned* row = table.data.data() + static_cast<size_t>(w) * K;
    if (std::any_of(row, row + K, [](unsigned count) { return count != 0; })) {
      ++used;
      largestUsed = w;
    }
  }
  if (used < V) {
    flog << "Warning: " << V - used << " of the " << V << " visual words are not used"
         << std::endl;
    flog << "Warning: max visual word label: " << largestUsed << std::endl;
  }
}

void reserveOutput(const mxArray* prhs[], mxArray** output) {
  const size_t images = ImageCount(prhs);
  const size_t samples = SampleCount(prhs);
  // Owned while it is filled: a failed allocation frees the elements
  // already set.
  OwnedArray cell(mxCreateCellMatrix(1, images));
  for (size_t i = 0; i < images; ++i) {
    const mxArray* A = mxGetCell(prhs[kInputA], static_cast<mwIndex>(i));
    mxSetCell(cell.get(), static_cast<mwIndex>(i),
              mxCreateDoubleMatrix(mxGetN(A), samples, mxREAL));
  }
  *output = cell.release();
}

void CollectSeedsFromSamplers(const std::vector<ZelSamplerType*>& samplers,
                              mxArray** output) {
  OwnedArray cell(mxCreateCellMatrix(1, samplers.size()));
  for (size_t i = 0; i < samplers.size(); ++i) {
    mxArray* seed = mxCreateDoubleMatrix(1, 1, mxREAL);
    *mxGetPr(seed) = samplers[i]->seed;
    mxSetCell(cell.get(), static_cast<mwIndex>(i), seed);
  }
  *output = cell.release();
}

void GetWordTopicTable(const table<unsigned int>& table, mxArray** output) {
  *output = mxCreateDoubleMatrix(table.rows, table.columns, mxREAL);
  double* counts = mxGetPr(*output);
  for (size_t w = 0; w < table.rows; ++w)
    for (size_t k = 0; k < table.columns; ++k)
      counts[k * table.rows + w] = table.data[w * table.columns + k];
}

#ifndef ZEL_VISUAL_WORDS_ONLY

void ZelSampleImages(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                     const zel::CallContext& context) {
  SampleImages(nlhs, plhs, nrhs, prhs, context, kPlainTrace);
}

void ZelSampleImagesShared(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                           const zel::CallContext& context) {
  SampleImages(nlhs, plhs, nrhs, prhs, context, kSharedParametricTrace);
}

#else

// The visual-words-only core announces its model at set-up; the gateway is
// the plain one.
void ZelSampleImagesLda(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                        const zel::CallContext& context) {
  SampleImages(nlhs, plhs, nrhs, prhs, context, kPlainTrace);
}

#endif
