// The visual-words-only build on a corpus file (one document per line, the
// 0-based words of its sites): the sweep rate in words per second, and
// everything a call does outside its sweeps (set-up, the collected sample,
// its dump file and log-likelihood, the outputs) against one sweep.
//   targets_lda CORPUS DUMP_PATH [--quick]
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
  }
  return 0;
}
