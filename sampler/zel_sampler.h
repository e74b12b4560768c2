// The collapsed Gibbs sampler of one image, and the per-image gateway
// functions that check a call's inputs and set a sampler up from them.
#ifndef ZEL_SAMPLER_ZEL_SAMPLER_H
#define ZEL_SAMPLER_ZEL_SAMPLER_H

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/numeric/ublas/matrix.hpp>
#include <boost/numeric/ublas/vector.hpp>
#include <boost/random/mersenne_twister.hpp>

#include "../distributions/my_distributions.h"
#include "../base/mex_host.h"
#include "zel_sweep_kernels.h"
#include "zel_table.h"

// Positions of the sampler plug-ins' inputs, shared by the single-image and
// the multi-image gateways.
enum ZelInput {
  kInputA = 0,
  kInputX,
  kInputAlpha,
  kInputNI,
  kInputC,
  kInputSi,
  kInputLambda,
  kInputWords,
  kInputV,
  kInputEta,
  kInputSeed,
  kInputCountMax
};

// A MATLAB double, truncated toward zero to 64 bits, of which the low 32
// bits are kept: the conversion of seeds and sweep counts. The value must
// lie within the 64-bit integer range (the gateways check it).
uint32_t LowBits32(double value);

// The uniform [0, 1) source of the sweep: an engine of its own and the
// factor 2^-32.
struct UniformSource {
  boost::random::mt19937 engine;
  double factor;
  double operator()() { return engine() * factor; }
};

class ZelSamplerType {
 public:
  typedef boost::numeric::ublas::vector<double> Vector;
  typedef boost::numeric::ublas::matrix<double> Matrix;

  ZelSamplerType();
  ~ZelSamplerType();
  ZelSamplerType(const ZelSamplerType&) = delete;
  ZelSamplerType& operator=(const ZelSamplerType&) = delete;

  // Random source.
  void SetSeed(unsigned seed);

  // State and label prior. Every setter throws its message text.
  void SetPriorHyperParameters(const double* values, unsigned count);
  void SetAffinityMatrix(const mxArray* A);
  void SetDiagonalAffinities();
  void SetInitialState(const double* values, unsigned count);
  void SetPriorInformation(const double* values, unsigned count);

  // Gaussian term.
  void SetObservationVectors(const mxArray* X);
  void SetInvWishart(const Vector& mu0, double kappa0, unsigned nu, const Matrix& scale);
  void SetLambda(const double* weights);
  void SetParametricTerm();

  // Visual-word term.
  void SetVisualWords(const mxArray* words);
  void SetDictionarySize(double value);
  void SetEta(double value);
  void SetTopicTables(table<unsigned int>* table, std::vector<unsigned int>* totals);
  void FillTopicTables();

  // Sweep and log-likelihood.
  void Run();
  void ComputeCondDist(unsigned site);
  double ComputeLogLikelihood() const;

  // The state, in declaration order. A plain class: the gateways read the
  // labels, the seed and the sizes directly.
  std::vector<double> alpha;
  double alphaSum;
  Vector mu0;
  double kappa0;
  unsigned nu;
  Matrix scaleMatrix;
  double eta;
  double etaSum;
  std::vector<const double*> affinityColumns;
  std::vector<double> diagonalAffinities;
  std::vector<Vector> observations;
  std::vector<unsigned> visualWords;
  std::vector<unsigned> neighbourCounts;
  // Row indices are the host's index type (64-bit in Octave).
  std::vector<const mwIndex*> neighbourIndices;
  unsigned nSites;
  unsigned nTopics;
  unsigned dimension;
  unsigned dictionarySize;
  std::vector<unsigned> labels;
  std::vector<unsigned> topicCounts;
  table<unsigned int>* wordTopicTable;
  std::vector<unsigned int>* topicTotals;
  std::vector<GaussianDist> topicModels;
  std::vector<double> lambda;
  std::vector<double> cumulativeDist;
  std::vector<double> condValues;
  std::vector<double> topicWeights;
  std::vector<unsigned> priorLabels;
  std::unique_ptr<boost::random::mt19937> randomEngine;
  std::unique_ptr<UniformSource> uniformSource;
  unsigned seed;
  bool sparseAffinity;
  bool useParametricTerm;
  bool usePriorInformation;
  bool useVisualWords;
  bool topicTablesReady;
  bool hasObservations;
  // The sites of each topic, for the dense sweep's sums; rebuilt from the
  // labels by every Run and ComputeCondDist, and kept current within Run.
  zel_kernels::TopicSiteLists topicSites;
  // The labels one byte each, for a sparse sweep of at most 256 topics;
  // rebuilt like topicSites.
  zel_kernels::ByteLabels byteLabels;
  // The per-topic doubles of the conditional's steps; rebuilt from the
  // counts by every Run and ComputeCondDist, and kept current within Run.
  zel_kernels::TopicValues topicValues;
  // The visual-words-only sweep's uniforms, one per free site, drawn from
  // uniformSource in site order before the sweep.
  std::vector<double> sweepDraws;
};

// Run, appending every free site's cumulative values before their division
// by the total to `trace`, site after site: the tests compare them with
// the plain sweep's.
void RunTraced(ZelSamplerType& s, std::vector<double>& trace);

// The sweep and the conditional distribution in their plain form, step by
// step as the model states them: the reference that Run and
// ComputeCondDist, which give the same labels, draws and values bit for
// bit, are tested against.
namespace zel_plain {
void Run(ZelSamplerType& s);
void RunTraced(ZelSamplerType& s, std::vector<double>& trace);
void ComputeCondDist(ZelSamplerType& s, unsigned site);
}  // namespace zel_plain

// Per-image gateway functions. CheckArguments reports the first violation
// through mexErrMsgTxt; SetUpSampler lets the setters' exceptions pass.
void CheckArguments(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
void SetUpSampler(int nrhs, const mxArray* prhs[], ZelSamplerType& sampler);

#endif
