// The multi-image gateway shared by zel_sample_images, its _shared build and
// its _lda build: checks the cell-array inputs, sets up one sampler per
// image, binds them all to one word-by-topic table, sweeps them in lockstep
// and returns the samples, the log-likelihoods, the seeds and the table.
#include "zel_sampler_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>
#include <utility>

#include <boost/timer/progress_display.hpp>

#include "../sampler/zel_messages.h"
#include "zel_log.h"

namespace msg = zel_messages;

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
    if (mxGetM(prhs[j]) != 1) mexErrMsgTxt(msg::kCellNotRow);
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

// The permissions of an ordinary new file: mkstemp's are owner-only.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A descriptor closed when it goes out of scope, unless handed on.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  bool valid() const { return descriptor_ >= 0; }
  int get() const { return descriptor_; }
  void Release() { descriptor_ = -1; }

 private:
  int descriptor_;
};

// The name of a file this call created: removed when it goes out of scope,
// unless it has been renamed over its target, so that no failure leaves a
// half-written state behind.
class TemporaryName {
 public:
  explicit TemporaryName(std::string path) : path_(std::move(path)) {}
  ~TemporaryName() {
    if (!committed_) unlink(path_.c_str());
  }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

  // rename replaces the target name itself, never what a link there points
  // to, and readers see either the old state or the new one.
  bool CommitAs(const char* target) {
    committed_ = rename(path_.c_str(), target) == 0;
    return committed_;
  }

 private:
  std::string path_;
  bool committed_ = false;
};

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
typedef std::unique_ptr<FILE, FileCloser> File;

void WriteState(FILE* file, const std::vector<ZelSamplerType*>& samplers,
                unsigned sample) {
  fprintf(file, "%u\n%zu\n", sample + 1u, samplers.size());
  for (const ZelSamplerType* sampler : samplers) {
    fprintf(file, "%u ", sampler->nSites);
    for (unsigned label : sampler->labels) fprintf(file, "%u ", label);
    fputc('\n', file);
  }
}

typedef std::array<char, 1024> MessageCopy;

void CopyText(const char* text, MessageCopy& copy) {
  snprintf(copy.data(), copy.size(), "%s", text != nullptr ? text : "");
}

void RunSweeps(const std::vector<ZelSamplerType*>& samplers, unsigned sweeps,
               boost::timer::progress_display& progress) {
  for (unsigned sweep = 0; sweep < sweeps; ++sweep) {
    for (ZelSamplerType* sampler : samplers) sampler->Run();
    ++progress;
  }
}

// Sizes the table and totals from the first image and, when it has words,
// fills them from every image.
void PrepareSharedTable(const std::vector<ZelSamplerType*>& samplers,
                        table<unsigned int>& wordTopicTable,
                        std::vector<unsigned int>& topicTotals) {
  const ZelSamplerType& first = *samplers.front();
  const unsigned K = first.nTopics;
  const unsigned V = first.dictionarySize;
  flog << K << " topics, and " << V << " visual words" << std::endl;

  topicTotals.assign(K, 0u);
  wordTopicTable.rows = V;
  wordTopicTable.columns = K;
  wordTopicTable.data.assign(static_cast<size_t>(V) * K, 0u);
  if (first.useVisualWords) {
    SetTopicTables(samplers, wordTopicTable, topicTotals);
    flog << "The topic tables are ready" << std::endl;
  } else {
    flog << "Not using the patches" << std::endl;
  }
}

// The outputs that receive samples, created before the first sweep; the
// log-likelihoods' data, or null when they are not asked for.
double* ReserveSampleOutputs(int nlhs, mxArray* plhs[], const mxArray* prhs[]) {
  reserveOutput(prhs, &plhs[0]);
  flog << "Memory reserved for output results" << std::endl << std::endl;
  if (nlhs < 2) return nullptr;
  plhs[1] = mxCreateDoubleMatrix(1, SampleCount(prhs), mxREAL);
  return mxGetPr(plhs[1]);
}

// Sweeps, collects and saves sample `s` (0-based) of `S`.
void TakeSample(const std::vector<ZelSamplerType*>& samplers, size_t s,
                size_t S, unsigned sweeps, mxArray* labels,
                double* logLikelihoods,
                const table<unsigned int>& wordTopicTable,
                const std::vector<unsigned int>& topicTotals) {
  const clock_t start = clock();
  boost::timer::progress_display progress(sweeps, flog, "\n", "", "");
  RunSweeps(samplers, sweeps, progress);
  CollectSamplesForAllImages(samplers, static_cast<unsigned>(s), labels);
  flog << "Collected sample " << s + 1 << "/" << S << ". Number of iterations "
       << sweeps << ". ";
  SaveAllSamplersStates(samplers, static_cast<unsigned>(s));
  if (logLikelihoods != nullptr)
    logLikelihoods[s] =
        ComputeLogLikelihoodForAllImages(samplers, topicTotals, wordTopicTable);
  flog << "Total time: " << (clock() - start) * 0.000001 << std::endl;
}

// Everything the call owns beyond its outputs lives in the caller's frame,
// so that it is released however this ends.
void RunListSampler(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                    ListSamplerTrace trace,
                    std::vector<std::unique_ptr<ZelSamplerType>>& owned,
                    table<unsigned int>& wordTopicTable,
                    std::vector<unsigned int>& topicTotals) {
  flog << "Arguments OK" << std::endl;
  if (trace == kSharedParametricTrace)
    flog << "Sharing parametric term among images" << std::endl;

  SetUpAllSamplers(nrhs, prhs, owned);
  const std::vector<ZelSamplerType*> samplers = RawPointers(owned);
  CheckSamplersShareTable(samplers);
  flog << "All samplers are (almost) ready" << std::endl;
  PrepareSharedTable(samplers, wordTopicTable, topicTotals);
  flog << "Read hyperparameters" << std::endl;
  double* logLikelihoods = ReserveSampleOutputs(nlhs, plhs, prhs);

  flog << "Start the sampler" << std::endl;
  const double* schedule = mxGetPr(prhs[kInputNI]);
  const size_t S = SampleCount(prhs);
  for (size_t s = 0; s < S; ++s)
    TakeSample(samplers, s, S, LowBits32(schedule[s]), plhs[0], logLikelihoods,
               wordTopicTable, topicTotals);

  if (nlhs >= 3) CollectSeedsFromSamplers(samplers, &plhs[2]);
  if (nlhs >= 4) GetWordTopicTable(wordTopicTable, &plhs[3]);
}

}  // namespace

std::vector<const mxArray*> ImageArguments(int nrhs, const mxArray* prhs[],
                                           size_t image) {
  std::vector<const mxArray*> list(static_cast<size_t>(nrhs));
  for (int j = 0; j < nrhs; ++j)
    list[j] = j == kInputNI ? prhs[j]
                            : mxGetCell(prhs[j], static_cast<mwIndex>(image));
  return list;
}

void CheckListArguments(int nlhs, mxArray* plhs[], int nrhs,
                        const mxArray* prhs[]) {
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
                      std::vector<std::unique_ptr<ZelSamplerType>>& samplers) {
  const size_t images = ImageCount(prhs);
  samplers.clear();
  samplers.resize(images);
  for (size_t i = 0; i < images; ++i) {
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
    if (first.useVisualWords && !sampler->useVisualWords)
      throw msg::kWordsMissing;
  }
  const uint64_t entries = static_cast<uint64_t>(first.nTopics) *
                           static_cast<uint64_t>(first.dictionarySize);
  if (entries >= (uint64_t{1} << 32)) throw msg::kTableTooLarge;
}

void SetTopicTables(const std::vector<ZelSamplerType*>& samplers,
                    table<unsigned int>& table,
                    std::vector<unsigned int>& totals) {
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
    flog << "Warning: " << V - used << " of the " << V
         << " visual words are not used" << std::endl;
    flog << "Warning: max visual word label: " << largestUsed << std::endl;
  }
}

void reserveOutput(const mxArray* prhs[], mxArray** output) {
  const size_t images = ImageCount(prhs);
  const size_t samples = SampleCount(prhs);
  // In the slot before it is filled, so that the host frees it whatever
  // happens next.
  *output = mxCreateCellMatrix(1, images);
  for (size_t i = 0; i < images; ++i) {
    const mxArray* A = mxGetCell(prhs[kInputA], static_cast<mwIndex>(i));
    mxSetCell(*output, static_cast<mwIndex>(i),
              mxCreateDoubleMatrix(mxGetN(A), samples, mxREAL));
  }
}

void CollectSamplesForAllImages(const std::vector<ZelSamplerType*>& samplers,
                                unsigned sample, mxArray* output) {
  for (size_t i = 0; i < samplers.size(); ++i) {
    const ZelSamplerType& sampler = *samplers[i];
    double* column = mxGetPr(mxGetCell(output, static_cast<mwIndex>(i))) +
                     static_cast<size_t>(sample) * sampler.nSites;
    for (unsigned site = 0; site < sampler.nSites; ++site)
      column[site] = sampler.labels[site] + 1.0;
  }
}

void SaveAllSamplersStates(const std::vector<ZelSamplerType*>& samplers,
                           unsigned sample) {
  // A fresh name created exclusively: whatever was planted at the dump's
  // own path is never opened, only replaced.
  std::string draftPath = std::string(kSamplerStatePath) + ".XXXXXX";
  Descriptor descriptor(mkstemp(&draftPath[0]));
  if (!descriptor.valid()) throw msg::kDumpFile;
  TemporaryName draft(draftPath);
  if (fchmod(descriptor.get(), NewFileMode()) != 0) throw msg::kDumpFile;
  File file(fdopen(descriptor.get(), "w"));
  if (!file) throw msg::kDumpFile;
  descriptor.Release();

  WriteState(file.get(), samplers, sample);
  const bool written = !ferror(file.get());
  if (fclose(file.release()) != 0 || !written) throw msg::kDumpFile;
  if (!draft.CommitAs(kSamplerStatePath)) throw msg::kDumpFile;
}

void CollectSeedsFromSamplers(const std::vector<ZelSamplerType*>& samplers,
                              mxArray** output) {
  *output = mxCreateCellMatrix(1, samplers.size());
  for (size_t i = 0; i < samplers.size(); ++i) {
    mxArray* seed = mxCreateDoubleMatrix(1, 1, mxREAL);
    *mxGetPr(seed) = samplers[i]->seed;
    mxSetCell(*output, static_cast<mwIndex>(i), seed);
  }
}

void GetWordTopicTable(const table<unsigned int>& table, mxArray** output) {
  *output = mxCreateDoubleMatrix(table.rows, table.columns, mxREAL);
  double* counts = mxGetPr(*output);
  for (size_t w = 0; w < table.rows; ++w)
    for (size_t k = 0; k < table.columns; ++k)
      counts[k * table.rows + w] = table.data[w * table.columns + k];
}

void SampleImages(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                  ListSamplerTrace trace) {
  zel_init_log();
  // The check reports through mexErrMsgTxt, which ends the call by an
  // exception of the host's that must reach the host untouched.
  try {
    CheckListArguments(nlhs, plhs, nrhs, prhs);
  } catch (...) {
    zel_close_log();
    throw;
  }

  // The text is copied to the stack: the thrown object, and every string
  // that could hold it, is gone by the time it is reported.
  MessageCopy failure{};
  bool failed = false;
  {
    table<unsigned int> wordTopicTable;
    std::vector<unsigned int> topicTotals;
    std::vector<std::unique_ptr<ZelSamplerType>> samplers;
    try {
      RunListSampler(nlhs, plhs, nrhs, prhs, trace, samplers, wordTopicTable,
                     topicTotals);
    } catch (const char* text) {
      CopyText(text, failure);
      failed = true;
    } catch (const std::exception& error) {
      CopyText(error.what(), failure);
      failed = true;
    } catch (...) {
      CopyText(msg::kUnidentified, failure);
      failed = true;
    }
  }  // The samplers, then the table and the totals, are released here.
  zel_close_log();
  // mexErrMsgTxt does not return, so nothing that needs releasing may be
  // alive when it is called.
  if (failed) mexErrMsgTxt(failure.data());
}
