// Every text the sampler core and the sampler gateways report, in one place
// so the code and the tests share them. The wording of the established
// messages is kept as users know it.
#ifndef ZEL_SAMPLER_ZEL_MESSAGES_H
#define ZEL_SAMPLER_ZEL_MESSAGES_H

namespace zel_messages {

// Sampler state and labels.
constexpr const char* kNegativeAlpha =
    "The Dirichlet hyperparameter alpha must be non-negative";
constexpr const char* kNoTopics =
    "The hyperparameter alpha must have at least one element (one per topic)";
constexpr const char* kInvalidLabelC = "Invalid label in vector C";
constexpr const char* kInvalidLabelsPI = "Invalid labels in PI";

// Sweep.
constexpr const char* kTopicTablesNotReady =
    "Trying to use visual words, but the topic tables are not ready";
constexpr const char* kInvalidPosterior = "Detected an invalid posterior distribution";
constexpr const char* kNoWordsInLda = "Not using the visual words in LDA sampler";

// Visual words.
constexpr const char* kNonPositiveWord = "All the visual words labels must be positive";
constexpr const char* kWordNotInDictionary = "Word not in the dictionary";
constexpr const char* kWarnDictionarySize =
    "Warning: we are not using the visual words, but the dictionary size is "
    "positive";
constexpr const char* kWarnTopicPrior =
    "Warning: we are not using the visual words, but the topic prior is "
    "positive";

// Gaussian term (the prior's precision and degrees of freedom are checked
// with the topic model's own texts, zel_messages_gaussian).
constexpr const char* kInvalidScaleMatrix = "Invalid scale matrix for InvWishart prior";
constexpr const char* kNegativeLambda = "Negative value for lambda weights";
constexpr const char* kLambdaAboveOne = "Value greater then 1 for lambda weights";
constexpr const char* kNoObservationsForTerm =
    "No observations specified for the parametric term";
constexpr const char* kTermWithoutObservations =
    "Using the parametric term without observations";
constexpr const char* kNonFiniteObservation =
    "The observations X must be finite numbers (no NaN or Inf)";
// Lines the Gaussian term writes to the log during set-up.
constexpr const char* kLogNoObservations = "No observations";
constexpr const char* kLogUsingParametricTerm = "Using parametric term";
constexpr const char* kLogNotUsingParametricTerm = "Not using parametric term";

// Single-image argument check.
constexpr const char* kNotDouble = "Input argument not of class double";
constexpr const char* kWrongInputCount = "Wrong number of inputs.";
constexpr const char* kANotSquare = "The affinity matrix A is not square";
constexpr const char* kXRows =
    "The number of observations does not match affinity matrix dimensions";
constexpr const char* kAlphaNotVector = "The hyperparameter alpha must be a vector";
constexpr const char* kNINotVector = "NI must be a vector or a scalar";
constexpr const char* kCSize =
    "The (column) vector C must have N elements or be the empty matrix";
constexpr const char* kSiSize =
    "The (column) vector si must have N elements or be the empty matrix";
constexpr const char* kLambdaSize =
    "The vector lambda must have the same number of elements of alpha";
constexpr const char* kNotEnoughWordInputs = "Not enough inputs for the visual words";
constexpr const char* kWordsSize = "The label vector must have N elements or be empty";
constexpr const char* kVNotScalar = "V must be a scalar";
constexpr const char* kEtaNotScalar = "Eta must be a scalar";
// Refusals of inputs whose values have no sound meaning.
constexpr const char* kOnlyASparse =
    "Only the affinity matrix A may be sparse: the other inputs must be full "
    "matrices";
constexpr const char* kBadSweepCount =
    "NI must hold numbers of sweeps, each finite, non-negative and below "
    "2^32 (a fraction is truncated)";
constexpr const char* kBadSeed =
    "The seed must be a finite scalar within the 64-bit integer range";
constexpr const char* kTooManySites =
    "The affinity matrix A has too many sites (at most 2^32 - 1)";
constexpr const char* kNonFiniteAffinity =
    "The affinities A must be finite numbers (no NaN or Inf)";
constexpr const char* kNonFiniteAlpha =
    "The Dirichlet hyperparameter alpha must be a finite number (no NaN or Inf)";
constexpr const char* kNonFiniteEta = "Eta must be a finite number (no NaN or Inf)";
// Arrays that a host passes but no input of the samplers can be: the name of
// the input fills the %s.
constexpr const char* kComplexInput =
    "The input %s must be real: complex values are not accepted";
constexpr const char* kNdInput =
    "The input %s must be a matrix: arrays of more than two dimensions are "
    "not accepted";
// The names of the inputs, in the order of their positions, as the other
// messages spell them.
constexpr const char* kInputNames[] = {"A",      "X",     "alpha", "NI",  "C",   "si",
                                       "lambda", "words", "V",     "Eta", "seed"};

// Multi-image argument check and set-up.
constexpr const char* kNotCell = "The input of the list sampler must be a cell array";
constexpr const char* kIncoherentCells = "Incoherent dimension of the cell array";
constexpr const char* kCellNotRow = "The cell array must be a row (1xNI)";
constexpr const char* kNoImages =
    "The cell arrays must hold at least one image (1xJ with J >= 1)";
constexpr const char* kEmptyCellElement =
    "Every element of the cell arrays must hold an array";
constexpr const char* kTopicCountsDiffer =
    "All images must have the same number of topics (elements of alpha)";
constexpr const char* kDictionarySizesDiffer =
    "All images must have the same dictionary size V";
constexpr const char* kWordsMissing =
    "When the first image has visual words, every image must have them";
constexpr const char* kTableTooLarge =
    "The word-by-topic table is too large: V times the number of topics must "
    "be below 2^32";
constexpr const char* kDumpFile = "Unable to open tmp files to save the sampler state";

// Reported when something other than a text or a standard exception ends a
// call.
constexpr const char* kUnidentified = "Unidentified exception";

}  // namespace zel_messages

#endif
