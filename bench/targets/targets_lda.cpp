// The visual-words-only build on a corpus file (one document per line, the
// 0-based words of its sites): the sweep rate in words per second, and
// everything a call does outside its sweeps (set-up, the collected sample,
// its dump file and log-likelihood, the outputs) against one sweep. Beside
// it, what any such call must do outside the sweeps, timed alone: each
// document's random source seeded and its first labels drawn, the
// word-by-topic table filled, the sample's log-likelihood (its lgamma
// terms), its dump file written, and the labels handed back.
//   targets_lda CORPUS DUMP_PATH [--quick]
#include <fcntl.h>
#include <unistd.h>

#include <boost/math/special_functions/gamma.hpp>
#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_int.hpp>
#include <boost/random/variate_generator.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/standalone_mx_testing.h"
#include "targets_common.h"

using namespace zel_bench;
using namespace zel_standalone;

namespace {

std::vector<std::vector<double>> ReadCorpus(const char* path, unsigned& V) {
  std::ifstream file(path);
  std::vector<std::vector<double>> documents;
  std::string line;
  V = 0;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::vector<double> document;
    unsigned word;
    while (words >> word) {
      document.push_back(word + 1.0);
      V = std::max(V, word + 1);
    }
    if (!document.empty()) documents.push_back(document);
  }
  return documents;
}

// A call over every document, K topics, alpha 0.1 and eta 0.01 as the peer
// uses them, the affinities empty sparse matrices (the build reads none).
std::vector<mxArray*> Inputs(const std::vector<std::vector<double>>& documents,
                             unsigned V, unsigned K, double sweeps) {
  std::vector<mxArray*> A, X, alpha, C, si, lambda, words, dictionary, eta, seed;
  for (size_t i = 0; i < documents.size(); ++i) {
    const size_t n = documents[i].size();
    A.push_back(mxCreateSparse(n, n, 0, mxREAL));
    X.push_back(Empty());
    alpha.push_back(Row(std::vector<double>(K, 0.1)));
    C.push_back(Empty());
    si.push_back(Empty());
    lambda.push_back(Row(std::vector<double>(K, 0.0)));
    words.push_back(Column(documents[i]));
    dictionary.push_back(Scalar(V));
    eta.push_back(Scalar(0.01));
    seed.push_back(Scalar(1 + i));
  }
  return {CellRow(A),          CellRow(X),   CellRow(alpha),  Row({sweeps}),
          CellRow(C),          CellRow(si),  CellRow(lambda), CellRow(words),
          CellRow(dictionary), CellRow(eta), CellRow(seed)};
}

double TimeCall(const std::vector<std::vector<double>>& documents, unsigned V, unsigned K,
                double sweeps) {
  std::vector<mxArray*> inputs = Inputs(documents, V, K, sweeps);
  std::unique_ptr<Call> call;
  return TimedCall([&] {
    call = std::make_unique<Call>(2, std::move(inputs));
    return call.get();
  });
}

// lgamma(count + offset), each count's value computed once.
class CountLgamma {
 public:
  explicit CountLgamma(double offset) : offset_(offset) {}
  double operator()(unsigned count) {
    if (count >= values_.size()) values_.resize(count + 1, std::nan(""));
    double& value = values_[count];
    if (std::isnan(value)) value = boost::math::lgamma(count + offset_);
    return value;
  }

 private:
  double offset_;
  std::vector<double> values_;  // NaN where not yet known
};

// The part of a call of K topics that no form of it can leave out, on the
// corpus's documents; the dump written beside `dump`.
void UnavoidablePart(const std::vector<std::vector<double>>& documents, unsigned V,
                     unsigned K, const std::string& dump) {
  // Each document's source seeded and its labels drawn; the table filled.
  std::vector<std::vector<unsigned>> labels(documents.size());
  std::vector<unsigned> table(static_cast<size_t>(V) * K, 0), totals(K, 0);
  for (size_t i = 0; i < documents.size(); ++i) {
    boost::random::mt19937 engine(static_cast<unsigned>(1 + i));
    boost::variate_generator<boost::random::mt19937&, boost::uniform_int<unsigned>> draw(
        engine, boost::uniform_int<unsigned>(0, K - 1));
    for (double word : documents[i]) {
      const unsigned k = draw();
      labels[i].push_back(k);
      ++table[static_cast<size_t>(word - 1) * K + k];
      ++totals[k];
    }
  }
  // The lgamma terms of the log-likelihood: each document's counts, the
  // table's entries, the totals; a count's value found once for each
  // pseudo-count, as the same argument gives the same value.
  CountLgamma ofCount(0.1), ofEntry(0.01);
  double term = 0;
  for (const std::vector<unsigned>& document : labels) {
    std::vector<unsigned> counts(K, 0);
    for (unsigned k : document) ++counts[k];
    term += boost::math::lgamma(0.1 * K) - boost::math::lgamma(document.size() + 0.1 * K);
    for (unsigned count : counts) term += ofCount(count);
  }
  for (unsigned count : table) term += ofEntry(count);
  for (unsigned total : totals) term -= boost::math::lgamma(total + 0.01 * V);
  loopSink = term;
  // The dump: the labels as text, written to a new file, renamed over it.
  std::string text = "1\n" + std::to_string(labels.size()) + "\n";
  char digits[24];
  for (const std::vector<unsigned>& document : labels) {
    text.append(digits, std::to_chars(digits, digits + 24, document.size()).ptr);
    text.push_back(' ');
    for (unsigned k : document) {
      text.append(digits, std::to_chars(digits, digits + 24, k).ptr);
      text.push_back(' ');
    }
    text.push_back('\n');
  }
  const std::string draft = dump + ".draft";
  const int file = open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0 ||
      write(file, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      close(file) != 0 || rename(draft.c_str(), dump.c_str()) != 0) {
    std::perror(dump.c_str());
    std::exit(1);
  }
  // The labels handed back, one column of doubles a document.
  std::vector<mxArray*> columns;
  for (const std::vector<unsigned>& document : labels)
    columns.push_back(Column(std::vector<double>(document.begin(), document.end())));
  mxDestroyArray(CellRow(columns));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const bool quick = Quick(argc, argv);
  setenv("TOPICSEG_LOG", "/dev/null", 1);
  setenv("TOPICSEG_DUMP_FILE", argv[2], 1);
  unsigned V = 0;
  const std::vector<std::vector<double>> documents = ReadCorpus(argv[1], V);
  size_t tokens = 0;
  for (const std::vector<double>& document : documents) tokens += document.size();
  Figure("lda.tokens", static_cast<double>(tokens));
  const double sweeps = quick ? 5 : 20;
  for (unsigned K : {10u, 50u}) {
    const std::string name = "lda.K" + std::to_string(K);
    const int repeats = quick ? 2 : 3;
    const double outside = Fastest(repeats, [&] { TimeCall(documents, V, K, 0); });
    const double whole = Fastest(repeats, [&] { TimeCall(documents, V, K, sweeps); });
    const double sweep = (whole - outside) / sweeps;
    Figure(name + ".words_per_second", tokens / sweep);
    Figure(name + ".sweep", sweep);
    Figure(name + ".outside", outside);
    const std::string alone = std::string(argv[2]) + ".alone";
    Figure(name + ".unavoidable",
           Fastest(repeats + 1, [&] { UnavoidablePart(documents, V, K, alone); }));
    unlink(alone.c_str());
  }
  return 0;
}
