// Golden outputs of zel_sample_image: one call per kind of sweep (dense and
// sparse affinities, few and many topics, labels at random and in runs,
// pinned sites, the Gaussian term, values that cancel, signed zeros and
// subnormals).
#include <vector>

#include "golden_outputs.h"

namespace {

using namespace zel_golden;

// Describes one plug-in call as plain values, so that its arrays are built only when a case runs.
// Dense and Sparse fill in a description, Awkward, WithPinned and WithGaussian change it, and Case
// stores it in a closure. ExpectGoldenOutputs runs that closure once per thread count, and Inputs
// then builds new arrays from the same values. The random values come from Lcg with fixed seeds,
// so a change to a seed or to the order of the draws changes the digests.
struct Image {
  unsigned n;
  std::vector<double> A;
  bool sparse = false;
  unsigned K;
  std::vector<double> NI;
  std::vector<double> C;
  std::vector<double> si;
  unsigned dimension = 0;
  double seed;
};

// A, X, alpha, NI, C, si, lambda, words, V, Eta, seed.
std::vector<mxArray*> Inputs(const Image& image) {
  std::vector<double> X;
  std::vector<double> lambda(image.K, 0.0);
  if (image.dimension > 0) {
    Lcg random(image.n);
    // Integer division puts the sites in K blocks: with n = 120 and K = 4, sites 0 to 29 start
    // from 0 and sites 90 to 119 from 3. Noise below 0.3 keeps the blocks apart.
    for (unsigned j = 0; j < image.dimension; ++j)
      for (unsigned i = 0; i < image.n; ++i)
        X.push_back((i * image.K / image.n) + 0.3 * random.Uniform());
    // K = 4 gives 0.1, 0.3, 0.5 and 0.7; the values stay below 0.9 for every K.
    for (unsigned k = 0; k < image.K; ++k) lambda[k] = 0.1 + 0.8 * k / image.K;
  }
  return {image.sparse ? SparseFromDense(image.n, image.n, image.A)
                       : DenseMatrix(image.n, image.n, image.A),
          image.dimension > 0 ? DenseMatrix(image.n, image.dimension, X) : Empty(),
          Row(Ones(image.K, 0.7)),
          Row(image.NI),
          image.C.empty() ? Empty() : Column(image.C),
          image.si.empty() ? Empty() : Column(image.si),
          Row(lambda),
          Empty(),
          Scalar(0),
          Scalar(0),
          Scalar(image.seed)};
}

Image Dense(unsigned n, unsigned K, unsigned run, double seed) {
  Image image{n, SymmetricAffinity(n, 0, seed), false, K, {2, 1}, {}, {}, 0, seed};
  // A run of 0 leaves C empty and also keeps LabelsInRuns from computing i % 0.
  if (run > 0) image.C = LabelsInRuns(n, K, run, seed);
  return image;
}

Image Sparse(unsigned n, unsigned stored, unsigned K, double seed) {
  Image image{n, SymmetricAffinity(n, stored, seed), true, K, {2, 1}, {}, {}, 0, seed};
  return image;
}

// Signed zeros, subnormals, and pairs of entries that cancel exactly, so
// that partial sums pass through zero and the order of every addition shows.
Image Awkward(unsigned n, unsigned K, bool sparse) {
  Image image = Dense(n, K, 3, 99);
  Lcg random(5);
  // Mirrored entries draw separately, so the matrix does not stay symmetric.
  for (size_t t = 0; t < image.A.size(); ++t) {
    switch (random.Below(8)) {
      case 0:
        image.A[t] = -0.0;
        break;
      case 1:
        image.A[t] = 4.9e-324 * (1 + random.Below(1000));
        break;
      case 2:
        image.A[t] = -image.A[t];
        break;
      case 3:
        // Doubles near 1e16 are 2 apart: 1e16 + 0.5 - 1e16 gives 0, but 1e16 - 1e16 + 0.5 gives
        // 0.5.
        image.A[t] = 1e16;
        break;
      case 4:
        image.A[t] = -1e16;
        break;
      default:
        break;
    }
  }
  image.sparse = sparse;
  return image;
}

Image WithPinned(Image image) {
  image.si.assign(image.n, 0.0);
  // Labels stay within 1..K: for K = 6, sites 0, 7 and 14 get 1, 2 and 3.
  for (unsigned i = 0; i < image.n; i += 7) image.si[i] = 1 + i % image.K;
  return image;
}

Image WithGaussian(Image image, unsigned dimension) {
  image.dimension = dimension;
  return image;
}

GoldenCase Case(const char* name, int outputs, const Image& image, uint64_t digest) {
  // The closure needs its own copy, because the image passed in is a temporary that is gone when
  // the case list has been built.
  return {name, outputs, [image] { return Inputs(image); }, digest};
}

TEST(ZelSampleImageGolden, OutputsMatchTheRecordedDigests) {
  ExpectGoldenOutputs({
      Case("dense K=2 random", 3, Dense(90, 2, 0, 1), 0xa42e1b37998082c6ull),
      Case("dense K=5 random", 3, Dense(257, 5, 0, 2), 0x61e40466f69639d0ull),
      Case("dense K=5 runs", 3, Dense(257, 5, 16, 3), 0xf8be0b76b8ed5725ull),
      Case("dense K=10 random", 3, Dense(300, 10, 1, 4), 0xf277b242936a51eaull),
      Case("dense K=10 runs", 3, Dense(300, 10, 16, 5), 0xeec8920e80f3ca7aull),
      Case("dense K=16 random", 3, Dense(200, 16, 1, 6), 0x22c1de1bdbfe5c5aull),
      Case("dense K=50 random", 3, Dense(230, 50, 1, 7), 0x161a5913914c2268ull),
      Case("dense pinned K=6", 3, WithPinned(Dense(150, 6, 4, 9)), 0xcf799ac80ff88da3ull),
      Case("dense gaussian K=4", 3, WithGaussian(Dense(120, 4, 0, 10), 2),
           0x0c84d3ff670e9932ull),
      Case("dense awkward K=3", 3, Awkward(97, 3, false), 0x84cbb6940828067cull),
      Case("dense awkward K=12", 3, Awkward(97, 12, false), 0x792849c7813f43a5ull),
      Case("sparse K=10", 3, Sparse(3000, 10, 10, 11), 0x69187c4f1543fb7bull),
      Case("sparse K=50", 3, Sparse(2000, 50, 50, 12), 0xf828e40777a28586ull),
      Case("sparse K=3 pinned", 3, WithPinned(Sparse(500, 6, 3, 13)),
           0xa315ea023492b9b4ull),
      Case("sparse gaussian K=5", 3, WithGaussian(Sparse(400, 8, 5, 14), 3),
           0x290e923d0340f5eaull),
      Case("sparse awkward K=7", 3, Awkward(97, 7, true), 0x886049e00ef89dd8ull),
  });
}

}  // namespace
