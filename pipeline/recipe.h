// The defaults of every step from a photo to its topics, in one place:
// both hosts read their recipe (Octave's topicseg_recipe, Python's
// topicseg.RECIPE) from this table through the pipeline plug-in, and the
// steps that segment runs with fixed settings take them from here.
#ifndef ZEL_PIPELINE_RECIPE_H
#define ZEL_PIPELINE_RECIPE_H

#include <iterator>
#include <vector>

namespace zel_pipeline {

namespace recipe {
constexpr const char* kSiteMethod = "slic";
constexpr double kSiteSize = 12;
constexpr double kCompactness = 10;
constexpr double kSlicIterations = 10;
constexpr double kColourScale = 20;
constexpr double kPositionScale = 1;
constexpr double kConstantSpread = 1e-3;
constexpr double kAffinityColourWeight = 4;
constexpr double kNeighbours = 10;
constexpr double kScaleNeighbour = 7;
constexpr double kWords = 24;
constexpr double kOrientationBins = 8;
constexpr double kBlurSigmas[] = {1, 2};
constexpr double kIntegrationSigma = 6;
constexpr double kChromaWeight = 0.2;
constexpr double kKmeansRounds = 100;
constexpr double kTopics = 4;
constexpr double kAlpha = 1;
constexpr double kLambda = 0.1;
constexpr double kEta = 0.5;
constexpr double kSeed = 1;
constexpr double kChains = 3;
constexpr const char* kSample = "mode";
// About ten sites of the recipe's size on a photo of 481-by-321 pixels:
// the single sites and the small clusters a chain left in another topic
// than their surroundings merge, and a photo of the size comes out in a
// few to tens of regions, as people draw it.
constexpr double kMinRegion = 0.01;
// Touching regions whose mean Lab colours differ by at most this join: a
// surface the topics split (shading, a gradient of sky) comes back
// together, while neighbours a person tells apart by colour stay apart.
constexpr double kMergeColour = 6;
// The levels of the hierarchy of segmentations a chain's samples give.
constexpr double kLevels[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
}  // namespace recipe

// One default: its name in Octave and in Python, and its value, numbers or
// a text.
struct RecipeEntry {
  const char* octaveName;
  const char* pythonName;
  std::vector<double> numbers;
  const char* text;  // null for numbers
};

const std::vector<RecipeEntry>& Recipe();

// The defaults of what segment adds on request from the samples it draws
// (the boundaries): apart from Recipe(), whose table is every host's recipe.
const std::vector<RecipeEntry>& BoundaryRecipe();

}  // namespace zel_pipeline

#endif
