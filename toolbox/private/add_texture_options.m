function add_texture_options (p, recipe)
  ## The options of the texture descriptor, which topicseg_texture and
  ## topicseg_dictionary both take, added to the inputParser P with the
  ## recipe's defaults.
  p.addParameter ("orientation_bins", recipe.orientation_bins,
                  @(v) check_option ("count", v, "orientation_bins", 1));
  p.addParameter ("blur_sigmas", recipe.blur_sigmas,
                  @(v) check_option ("numbers", v, "blur_sigmas", 0.1, 100));
  p.addParameter ("integration_sigma", recipe.integration_sigma,
                  @(v) check_option ("number", v, "integration_sigma", 0, 100));
endfunction
