// The sampler's Gaussian term: the observation vectors, the
// normal-inverse-Wishart prior of each topic's Gaussian, the mixing weights
// lambda and the topics' Gaussians fitted to the labels.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "../distributions/ublas_utils.h"
#include "zel_messages.h"
#include "zel_sampler.h"
#include "zel_sampler_internal.h"

using zel_sampler_internal::LogLine;

// --- Gaussian term ----------------------------------------------------------

void ZelSamplerType::SetObservationVectors(const mxArray* X) {
  // A null or empty X is not an error here: hasObservations keeps its value, and SetLambda throws
  // later if a weight above zero needs the observations.
  if (X == nullptr || mxGetM(X) * mxGetN(X) == 0) {
    LogLine(zel_messages::kLogNoObservations);
    return;
  }
  const size_t rows = mxGetM(X);
  const size_t columns = mxGetN(X);
  const double* data = mxGetPr(X);
  // Every value is checked before any is stored: a refused X leaves the
  // sampler without observations.
  for (size_t t = 0; t < rows * columns; ++t)
    if (!std::isfinite(data[t])) throw zel_messages::kNonFiniteObservation;
  dimension = static_cast<unsigned>(columns);
  observations.resize(nSites);
  for (unsigned s = 0; s < nSites; ++s) {
    observations[s].resize(dimension);
    // X is stored column by column, one row per site, so with 100 rows value 2 of site 3 is data[2
    // * 100 + 3]. nSites must already be set and not exceed the rows.
    for (unsigned j = 0; j < dimension; ++j)
      observations[s](j) = data[static_cast<size_t>(j) * rows + s];
  }
  hasObservations = true;
}

void ZelSamplerType::SetInvWishart(const Vector& priorMean, double priorKappa,
                                   unsigned priorNu, const Matrix& scale) {
  mu0 = priorMean;
  kappa0 = priorKappa;
  nu = priorNu;
  scaleMatrix = scale;
  if (kappa0 <= 0) throw zel_messages_gaussian::kNonPositivePrecision;
  if (nu == 0) throw zel_messages_gaussian::kInvalidDegreesOfFreedom;
  if (boost::numeric::ublas_utils::determinant(scaleMatrix) <= 0)
    throw zel_messages::kInvalidScaleMatrix;
  // One model per topic, so nTopics must be set before this call.
  topicModels.resize(nTopics);
  for (GaussianDist& model : topicModels)
    model.SetInvWishart(mu0, kappa0, nu, scaleMatrix);
}

void ZelSamplerType::SetLambda(const double* weights) {
  lambda.resize(nTopics);
  useParametricTerm = false;
  if (weights == nullptr) return;
  std::copy(weights, weights + nTopics, lambda.begin());
  if (nTopics == 0) {
    LogLine(zel_messages::kLogNotUsingParametricTerm);
    return;
  }
  // Each rule looks at every weight before the next rule is tried.
  for (double w : lambda)
    if (w < 0) throw zel_messages::kNegativeLambda;
  // NaN passes the test for negative weights, since every comparison with it is false, and is
  // refused here. Weights {1.5, -0.1} report the negative one.
  for (double w : lambda)
    if (w > 1 || std::isnan(w)) throw zel_messages::kLambdaAboveOne;
  // One positive weight turns the term on for all topics; a topic of weight 0 then keeps its
  // affinity value in the mixture.
  for (double w : lambda)
    if (w > 0) useParametricTerm = true;
  if (!useParametricTerm) {
    LogLine(zel_messages::kLogNotUsingParametricTerm);
    return;
  }
  if (!hasObservations) throw zel_messages::kNoObservationsForTerm;
  LogLine(zel_messages::kLogUsingParametricTerm);
  SetParametricTerm();
}

// Refits every topic's Gaussian from the current labels, which must be set by then. The plain
// sweep calls this after its last site, so the Gaussians stay fixed while sites are resampled.
void ZelSamplerType::SetParametricTerm() {
  if (!hasObservations) throw zel_messages::kTermWithoutObservations;
  topicModels.resize(nTopics);
  for (GaussianDist& model : topicModels)
    model.SetInvWishart(mu0, kappa0, nu, scaleMatrix);
  std::vector<bool> inTopic(nSites, false);
  for (unsigned k = 0; k < nTopics; ++k) {
    // The mask is overwritten in full for each topic: labels {0, 2, 0} give {true, false, true}
    // for topic 0 and all false for topic 1.
    for (unsigned i = 0; i < nSites; ++i) inTopic[i] = labels[i] == k;
    topicModels[k].Init(observations, inTopic);
  }
}
