function recipe = topicseg_recipe ()
  ## TOPICSEG_RECIPE  The defaults of every step from a photo to its topics
  ##
  ##   RECIPE = topicseg_recipe ()
  ##
  ##   Returns a struct with the default of every parameter that
  ##   topicseg_sites, topicseg_features, topicseg_affinity,
  ##   topicseg_dictionary and topicseg_segment use, so that a pipeline built
  ##   from the parts gives the same result as topicseg_segment. The user
  ##   guide explains each step and why its default is what it is.
  ##
  ##   Fields:
  ##     site_method      "slic" (superpixels) or "patches" (square grid)
  ##     site_size        SLIC grid step, or patch side, in pixels
  ##     compactness      SLIC weight of position against Lab colour
  ##     slic_iterations  SLIC assignment-and-update rounds
  ##     colour_scale     mean Lab colour of a site divided by this ...
  ##     position_scale   ... and its centroid divided by the photo's longest
  ##                      side, times this
  ##     constant_spread  an observation column whose standard deviation over
  ##                      the sites is below this is dropped
  ##     affinity_colour_weight  in the affinity graph of topicseg_segment,
  ##                      the weight of the standardised colour and position
  ##                      columns against the standardised texture columns
  ##     neighbours       sites each site is tied to in the affinity graph
  ##     scale_neighbour  neighbour whose distance sets a site's local scale
  ##     V                visual words of a dictionary learned on the photos
  ##     orientation_bins gradient-orientation bins of the texture descriptor
  ##     blur_sigmas      Gaussian blurs (pixels) the descriptor is taken at
  ##     integration_sigma Gaussian window (pixels) the gradient energy is
  ##                      pooled over before it is averaged over a site
  ##     chroma_weight    weight of a site's mean chroma (Lab a, b / 100)
  ##                      beside its texture in the word descriptor
  ##     kmeans_rounds    most Lloyd rounds of the dictionary's k-means
  ##     K                topics
  ##     alpha            Dirichlet pseudo-count of every topic
  ##     schedule         sweeps before each sample (the first is burn-in)
  ##     lambda           weight of the Gaussian term in every topic
  ##     Eta              pseudo-count of the word-by-topic table
  ##     seed             seed of the dictionary and of the first chain
  ##     chains           independent chains; the best final log-likelihood wins
  ##     sample           "mode" (each site's most frequent label over the
  ##                      samples) or "last"
  ##     min_region       the smallest region of topicseg_segment's regions:
  ##                      a fraction of the photo's pixels when below 1,
  ##                      else a number of pixels
  ##     merge_colour     touching regions of topicseg_segment whose mean Lab
  ##                      colours differ by at most this join (0: none do)
  ##
  ##   Example:
  ##     r = topicseg_recipe ();
  ##     seg = topicseg_segment ("data/coffee.png", "K", 3, "V", 2 * r.V);
  ##
  ##   See also: topicseg_segment.

  ## The plug-in holds the one table of defaults that Python reads too, so
  ## the two hosts cannot drift apart.
  [names, ~, values] = topicseg_pipeline ("recipe");
  recipe = cell2struct (values(:), names(:), 1);
endfunction

## The defaults are these very values; a changed default shows here first.
%!test
%! literal = struct ( ...
%!   "site_method", "slic",
%!   "site_size", 12,
%!   "compactness", 10,
%!   "slic_iterations", 10,
%!   "colour_scale", 20,
%!   "position_scale", 1,
%!   "constant_spread", 1e-3,
%!   "affinity_colour_weight", 4,
%!   "neighbours", 10,
%!   "scale_neighbour", 7,
%!   "V", 24,
%!   "orientation_bins", 8,
%!   "blur_sigmas", [1 2],
%!   "integration_sigma", 6,
%!   "chroma_weight", 0.2,
%!   "kmeans_rounds", 100,
%!   "K", 4,
%!   "alpha", 1,
%!   "schedule", [50, repmat(5, 1, 20)],
%!   "lambda", 0.1,
%!   "Eta", 0.5,
%!   "seed", 1,
%!   "chains", 3,
%!   "sample", "mode",
%!   "min_region", 0.01,
%!   "merge_colour", 6);
%! recipe = topicseg_recipe ();
%! assert (fieldnames (recipe), fieldnames (literal));
%! assert (recipe, literal);
%! assert (class (recipe.site_method), "char");
%! assert (size (recipe.blur_sigmas), [1 2]);

## Every function's defaults are the recipe's: leaving an option out gives
## what passing the recipe's value gives.
%!test
%! r = topicseg_recipe ();
%! [row, col] = ndgrid (1:60, 1:80);
%! img = cat (3, mod (row, 5) / 5, col / 80, 0.3 + 0.2 * (row > 30));
%! sites = topicseg_sites (img);
%! assert (sites, topicseg_sites (img, "method", r.site_method, "size", r.site_size,
%!                                "compactness", r.compactness, "iterations", r.slic_iterations));
%! assert (topicseg_features (img, sites),
%!         topicseg_features (img, sites, "colour_scale", r.colour_scale,
%!                            "position_scale", r.position_scale,
%!                            "constant_spread", r.constant_spread));
%! X = topicseg_features (img, sites);
%! assert (topicseg_affinity (X), topicseg_affinity (X, "neighbours", r.neighbours,
%!                                                   "scale_neighbour", r.scale_neighbour));
%! assert (topicseg_texture (img, sites),
%!         topicseg_texture (img, sites, "orientation_bins", r.orientation_bins,
%!                           "blur_sigmas", r.blur_sigmas,
%!                           "integration_sigma", r.integration_sigma));
%! assert (topicseg_dictionary (img, sites, 4),
%!         topicseg_dictionary (img, sites, 4, "seed", r.seed, "rounds", r.kmeans_rounds,
%!                              "orientation_bins", r.orientation_bins,
%!                              "blur_sigmas", r.blur_sigmas,
%!                              "integration_sigma", r.integration_sigma,
%!                              "chroma_weight", r.chroma_weight));
%! quick = {"schedule", [3 2], "quiet", true};
%! assert (topicseg_segment (img, quick{:}),
%!         topicseg_segment (img, quick{:}, "K", r.K, "alpha", r.alpha, "lambda", r.lambda,
%!                           "Eta", r.Eta, "V", r.V, "sites", r.site_method,
%!                           "site_size", r.site_size, "neighbours", r.neighbours,
%!                           "scale_neighbour", r.scale_neighbour, "seed", r.seed,
%!                           "chains", r.chains, "sample", r.sample));
%! assert (size (topicseg_segment (img, "quiet", true).labels, 2), numel (r.schedule));
