// Golden cases of the multi-image plug-ins: several images in one call, with
// and without visual words, with and without the Gaussian term.
#ifndef ZEL_TESTS_UNIT_MULTI_IMAGE_GOLDEN_CASES_H
#define ZEL_TESTS_UNIT_MULTI_IMAGE_GOLDEN_CASES_H

#include <vector>

#include "golden_outputs.h"

namespace zel_golden {

struct ImageSet {
  std::vector<unsigned> sizes;  // N of each image
  unsigned K;
  unsigned stored = 0;     // 0: dense affinities, else sparse
  unsigned dimension = 0;  // 0: no Gaussian term
  unsigned V = 0;          // 0: no visual words
  bool pinned = false;
  std::vector<double> NI = {2, 0, 3};
};

// The 11 inputs of a multi-image call: one cell element per image.
inline std::vector<mxArray*> ListInputs(const ImageSet& set) {
  std::vector<mxArray*> A, X, alpha, C, si, lambda, words, V, eta, seed;
  for (size_t image = 0; image < set.sizes.size(); ++image) {
    const unsigned n = set.sizes[image];
    const std::vector<double> affinity = SymmetricAffinity(n, set.stored, 100 + image);
    A.push_back(set.stored > 0 ? SparseFromDense(n, n, affinity)
                               : DenseMatrix(n, n, affinity));
    std::vector<double> x, weights(set.K, 0.0);
    Lcg random(7 + image);
    for (unsigned j = 0; j < set.dimension; ++j)
      for (unsigned i = 0; i < n; ++i)
        x.push_back(i * set.K / n + 0.4 * random.Uniform());
    if (set.dimension > 0)
      for (unsigned k = 0; k < set.K; ++k) weights[k] = 0.2 + 0.6 * k / set.K;
    X.push_back(set.dimension > 0 ? DenseMatrix(n, set.dimension, x) : Empty());
    alpha.push_back(Row(Ones(set.K, 0.5 + 0.1 * image)));
    C.push_back(image % 2 ? Column(LabelsInRuns(n, set.K, 8, image)) : Empty());
    std::vector<double> pins(n, 0.0);
    for (unsigned i = 0; i < n; i += 5) pins[i] = 1 + (i + image) % set.K;
    si.push_back(set.pinned ? Column(pins) : Empty());
    lambda.push_back(Row(weights));
    std::vector<double> w(n);
    for (unsigned i = 0; set.V > 0 && i < n; ++i)
      w[i] = 1 + (i * 7 + image * 3 + random.Below(3)) % set.V;
    words.push_back(set.V > 0 ? Column(w) : Empty());
    V.push_back(Scalar(set.V));
    eta.push_back(Scalar(set.V > 0 ? 0.3 : 0.0));
    seed.push_back(Scalar(1000 + 17 * image));
  }
  return {CellRow(A), CellRow(X),   CellRow(alpha),  Row(set.NI),
          CellRow(C), CellRow(si),  CellRow(lambda), CellRow(words),
          CellRow(V), CellRow(eta), CellRow(seed)};
}

inline GoldenCase ListCase(const char* name, const ImageSet& set, uint64_t digest) {
  return {name, 4, [set] { return ListInputs(set); }, digest};
}

}  // namespace zel_golden

#endif
