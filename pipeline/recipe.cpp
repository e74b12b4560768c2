/*
 * Turns the compile-time constants of the recipe namespace into two tables of named defaults, each
 * built on the first call of its function and handed out by reference afterwards.
 */
#include "recipe.h"

namespace zel_pipeline {

namespace {

// A burn-in of 50 sweeps, then 20 samples of 5.
std::vector<double> DefaultSchedule() {
  // Parentheses matter here: they ask for 21 copies of 5.0, where braces would make a list of the
  // two values 21 and 5.
  std::vector<double> schedule(21, 5.0);
  // Replaces the first of the 21 entries, so 20 fives remain and the sweeps total 50 + 20 * 5 =
  // 150.
  schedule[0] = 50.0;
  return schedule;
}

}  // namespace

const std::vector<RecipeEntry>& Recipe() {
  using namespace recipe;
  // A row fills either its numbers or its text: text rows leave the list empty, number rows pass
  // nullptr, and a single number is a list of one. The two names can differ, as with lambda, a
  // reserved word in Python.
  static const std::vector<RecipeEntry> entries = {
      {"site_method", "site_method", {}, kSiteMethod},
      {"site_size", "site_size", {kSiteSize}, nullptr},
      {"compactness", "compactness", {kCompactness}, nullptr},
      {"slic_iterations", "slic_iterations", {kSlicIterations}, nullptr},
      {"colour_scale", "colour_scale", {kColourScale}, nullptr},
      {"position_scale", "position_scale", {kPositionScale}, nullptr},
      {"constant_spread", "constant_spread", {kConstantSpread}, nullptr},
      {"affinity_colour_weight",
       "affinity_colour_weight",
       {kAffinityColourWeight},
       nullptr},
      {"neighbours", "neighbours", {kNeighbours}, nullptr},
      {"scale_neighbour", "scale_neighbour", {kScaleNeighbour}, nullptr},
      {"V", "n_words", {kWords}, nullptr},
      {"orientation_bins", "orientation_bins", {kOrientationBins}, nullptr},
      {"blur_sigmas",
       "blur_sigmas",
       {std::begin(kBlurSigmas), std::end(kBlurSigmas)},
       nullptr},
      {"integration_sigma", "integration_sigma", {kIntegrationSigma}, nullptr},
      {"chroma_weight", "chroma_weight", {kChromaWeight}, nullptr},
      {"kmeans_rounds", "kmeans_rounds", {kKmeansRounds}, nullptr},
      {"K", "n_topics", {kTopics}, nullptr},
      {"alpha", "alpha", {kAlpha}, nullptr},
      {"schedule", "schedule", DefaultSchedule(), nullptr},
      {"lambda", "lam", {kLambda}, nullptr},
      {"Eta", "eta", {kEta}, nullptr},
      {"seed", "seed", {kSeed}, nullptr},
      {"chains", "chains", {kChains}, nullptr},
      {"sample", "sample", {}, kSample},
      {"min_region", "min_region", {kMinRegion}, nullptr},
      {"merge_colour", "merge_colour", {kMergeColour}, nullptr},
  };
  return entries;
}

const std::vector<RecipeEntry>& BoundaryRecipe() {
  using namespace recipe;
  // The list is copied from the whole array, so levels can be added to or dropped from kLevels
  // without a change here.
  static const std::vector<RecipeEntry> entries = {
      {"levels", "levels", {std::begin(kLevels), std::end(kLevels)}, nullptr},
  };
  return entries;
}

}  // namespace zel_pipeline
