#include "topicseg_chains.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <streambuf>
#include <string>
#include <vector>

#include "base/zel_log.h"
#include "gateways/zel_gateway.h"
#include "gateways/zel_sampler_list.h"
#include "gateways/zel_worker_pool.h"
#include "sampler/zel_messages.h"

namespace {

// The step's inputs: its name, the seeds, then those of zel_sample_images
// up to its seed.
constexpr int kSeedsInput = 1;
constexpr int kFirstListInput = 2;
constexpr int kListInputs = kInputSeed;
constexpr int kStepInputs = kFirstListInput + kListInputs;
// A chain's outputs, those of zel_sample_images; the step adds its errors.
constexpr int kChainOutputs = 4;
constexpr int kStepOutputs = kChainOutputs + 1;

constexpr const char* kBadSeeds = "the seeds must be a non-empty vector of whole numbers";

// Whole numbers that the sampler takes as seeds (through a 64-bit
// integer).
bool AreSeeds(const mxArray* array) {
  if (mxGetClassID(array) != mxDOUBLE_CLASS || mxIsComplex(array) || mxIsSparse(array) ||
      mxGetNumberOfDimensions(array) != 2 || mxGetNumberOfElements(array) == 0)
    return false;
  const double* values = mxGetPr(array);
  for (size_t i = 0; i < mxGetNumberOfElements(array); ++i)
    if (!(std::fabs(values[i]) < 9223372036854775808.0) ||
        values[i] != std::floor(values[i]))
      return false;
  return true;
}

// Reports the first refused argument through mexErrMsgTxt, before anything
// of the step exists.
void CheckChainsArguments(int nlhs, int nrhs, const mxArray* prhs[]) {
  if (nrhs != kStepInputs)
    mexErrMsgTxt("chains takes the seeds and the first 10 inputs of zel_sample_images");
  if (nlhs > kStepOutputs) mexErrMsgTxt("chains gives at most 5 outputs");
  if (!AreSeeds(prhs[kSeedsInput])) mexErrMsgTxt(kBadSeeds);
  CheckListArguments(kChainOutputs, nullptr, kListInputs, prhs + kFirstListInput);
}

// Input 11 of one chain: its seed for every image.
OwnedArray SeedForEveryImage(double seed, size_t images) {
  OwnedArray cell(mxCreateCellMatrix(1, images));
  for (size_t i = 0; i < images; ++i) {
    mxArray* value = mxCreateDoubleMatrix(1, 1, mxREAL);
    *mxGetPr(value) = seed;
    mxSetCell(cell.get(), static_cast<mwIndex>(i), value);
  }
  return cell;
}

// The text a failure ends a sampler call with, as the sampler bodies report
// it.
std::string FailureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const char* text) {
    return text != nullptr ? text : zel_messages::kUnidentified;
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return zel_messages::kUnidentified;
  }
}

bool IsOutOfMemory(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

// A chain's log: written on its worker, taken on the calling thread while
// the chain runs, so that the log follows the chain that the calls one
// after the other would be at.
class SharedLog : public std::streambuf {
 public:
  // What was written since the last call.
  std::string Take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    text.swap(text_);
    return text;
  }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const std::lock_guard<std::mutex> lock(mutex_);
    text_.push_back(static_cast<char>(c));
    return c;
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    text_.append(text, static_cast<size_t>(count));
    return count;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

// One chain: its own inputs and context, its sampler, the log lines it
// wrote and the failure that ended it.
struct Chain {
  Chain(double seed, const mxArray* prhs[], size_t images, const zel::CallContext& call,
        const std::atomic<bool>& stop, unsigned threads)
      : seedInput(SeedForEveryImage(seed, images)) {
    inputs.assign(prhs + kFirstListInput, prhs + kStepInputs);
    inputs.push_back(seedInput.get());
    context.progressDisplay = call.progressDisplay;
    context.dumpPath = call.dumpPath;
    context.threads = threads;
    // The chain runs on a worker: the calling thread polls the host and
    // raises `stop`, which the chain notices between sweeps.
    context.pollInterrupt = [&stop] {
      if (stop) throw zel::Interrupted();
    };
    sampler = std::make_unique<ListSampler>(static_cast<int>(inputs.size()),
                                            inputs.data(), context, kChainOutputs);
  }

  // Runs one phase with the log bound to the chain's own lines; the first
  // failure ends the chain.
  template <typename Phase>
  void Run(Phase phase) {
    if (error) return;
    const ScopedLog capture(&log);
    try {
      phase(*sampler);
    } catch (...) {
      error = std::current_exception();
    }
  }

  OwnedArray seedInput;
  std::vector<const mxArray*> inputs;
  zel::CallContext context;
  std::unique_ptr<ListSampler> sampler;
  SharedLog log;
  std::exception_ptr error;
  std::atomic<bool> sampled{false};
};

typedef std::vector<std::unique_ptr<Chain>> Chains;

// How many chains sample at once, and the threads each of them may use
// for its images: the call's threads split evenly, at least one each.
struct ThreadSplit {
  unsigned running;
  unsigned perChain;
};

ThreadSplit SplitThreads(const zel::CallContext& context, size_t chains) {
  const unsigned threads = zel::CallThreads(context);
  const unsigned running =
      static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(threads, chains)));
  return {running, std::max(1u, threads / running)};
}

// Writes the lines of the chains in chain order, as the calls one after
// the other write them: those of `next` so far, and once it has sampled,
// all of the next one's and so on. Returns the first chain still sampling.
size_t WriteLogsUpTo(const Chains& chains, size_t next) {
  for (; next < chains.size(); ++next) {
    Chain& chain = *chains[next];
    // Read before the lines, so that none written before it is left over.
    const bool sampled = chain.sampled;
    const std::string lines = chain.log.Take();
    if (!lines.empty()) flog << lines << std::flush;
    if (!sampled) break;
  }
  return next;
}

void WriteLogs(const Chains& chains) { WriteLogsUpTo(chains, 0); }

// Every chain's sampling on the workers, the calling thread writing their
// lines and polling for an interrupt meanwhile; an interrupt stops every
// chain at its next sweep. True when that happened, once all have stopped.
bool SampleOnWorkers(Chains& chains, unsigned running, const zel::CallContext& context,
                     std::atomic<bool>& stop) {
  zel::WorkerPool pool(running, zel::WorkerPool::Supervised());
  bool interrupted = false;
  size_t writing = 0;
  pool.RunSupervised(
      chains.size(),
      [&](size_t c) {
        chains[c]->Run([](ListSampler& s) { s.Sample(); });
        chains[c]->sampled = true;
      },
      [&] {
        writing = WriteLogsUpTo(chains, writing);
        if (interrupted) return;
        try {
          context.PollInterrupt();
        } catch (const zel::Interrupted&) {
          interrupted = true;
          stop = true;
        }
      });
  return interrupted;
}

// A chain that ran out of memory ends the call as the host's own failure
// would, the first in chain order; every other failure is the chain's text.
void RethrowOutOfMemory(const Chains& chains) {
  for (const std::unique_ptr<Chain>& chain : chains)
    if (chain->error && IsOutOfMemory(chain->error)) std::rethrow_exception(chain->error);
}

// Output `slot`: a 1-by-C cell of each chain's output, empty for a chain
// that failed; the last slot holds each chain's failure text ("" when it
// succeeded).
void SetOutputs(Chains& chains, CallOutputs& outputs) {
  const size_t count = chains.size();
  for (int slot = 0; slot < kStepOutputs; ++slot) {
    if (!outputs.Requested(slot)) return;
    outputs.Set(slot, mxCreateCellMatrix(1, count));
  }
  for (size_t c = 0; c < count; ++c) {
    Chain& chain = *chains[c];
    const mwIndex index = static_cast<mwIndex>(c);
    if (outputs.Requested(kChainOutputs))
      mxSetCell(outputs.Get(kChainOutputs), index,
                mxCreateString(chain.error ? FailureText(chain.error).c_str() : ""));
    if (chain.error) continue;
    mxArray* results[kChainOutputs] = {nullptr, nullptr, nullptr, nullptr};
    chain.sampler->outputs().HandOver(results);
    for (int slot = 0; slot < kChainOutputs; ++slot) {
      OwnedArray result(results[slot]);
      if (outputs.Requested(slot)) mxSetCell(outputs.Get(slot), index, result.release());
    }
  }
}

void SampleChains(const mxArray* prhs[], const zel::CallContext& context,
                  CallOutputs& outputs) {
  const mxArray* seedsInput = prhs[kSeedsInput];
  const double* seedValues = mxGetPr(seedsInput);
  const std::vector<double> seeds(seedValues,
                                  seedValues + mxGetNumberOfElements(seedsInput));
  const size_t images = mxGetN(prhs[kFirstListInput + kInputA]);
  const ThreadSplit split = SplitThreads(context, seeds.size());
  std::atomic<bool> stop{false};
  Chains chains;
  for (double seed : seeds) {
    context.PollInterrupt();
    chains.push_back(
        std::make_unique<Chain>(seed, prhs, images, context, stop, split.perChain));
    chains.back()->Run([](ListSampler& s) { s.Prepare(); });
  }
  if (SampleOnWorkers(chains, split.running, context, stop)) {
    // What the chains logged until then, as an interrupted call leaves it.
    WriteLogs(chains);
    throw zel::Interrupted();
  }
  for (std::unique_ptr<Chain>& chain : chains)
    chain->Run([](ListSampler& s) { s.Finish(); });
  // The serial calls leave the last chain's state in the dump file.
  chains.back()->Run([](const ListSampler& s) { s.DumpLastSample(); });
  WriteLogs(chains);
  RethrowOutOfMemory(chains);
  SetOutputs(chains, outputs);
}

}  // namespace

void SampleChainsStep(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                      const zel::CallContext& context) {
  RunSamplerCall(
      nlhs, plhs, context, [&] { CheckChainsArguments(nlhs, nrhs, prhs); },
      [&](CallOutputs& outputs) { SampleChains(prhs, context, outputs); });
}
