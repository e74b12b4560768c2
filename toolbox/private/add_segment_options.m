function add_segment_options (p, recipe)
  ## The options of the model and of the recipe that topicseg_segment takes
  ## and that topicseg_batch passes on to it, added to the inputParser P with
  ## the recipe's defaults. ("chains", "sites", "dictionary" and the
  ## options of one run, "keep", "quiet" and "dump_file", each caller adds
  ## itself.)
  p.addParameter ("K", recipe.K, @(v) check_option ("count", v, "K", 2));
  p.addParameter ("schedule", recipe.schedule,
                  @(v) check_option ("schedule", v, "schedule"));
  p.addParameter ("sample", recipe.sample,
                  @(v) check_option ("choice", v, "sample", {"mode", "last"}));
  p.addParameter ("lambda", recipe.lambda,
                  @(v) check_option ("numbers", v, "lambda", 0, 1));
  p.addParameter ("alpha", recipe.alpha,
                  @(v) check_option ("numbers", v, "alpha", realmin, Inf));
  p.addParameter ("Eta", recipe.Eta,
                  @(v) check_option ("number", v, "Eta", realmin, Inf));
  p.addParameter ("V", recipe.V, @(v) check_words_count (v));
  p.addParameter ("site_size", recipe.site_size,
                  @(v) check_option ("count", v, "site_size", 1));
  p.addParameter ("neighbours", recipe.neighbours,
                  @(v) check_option ("count", v, "neighbours", 1));
  p.addParameter ("scale_neighbour", recipe.scale_neighbour,
                  @(v) check_option ("count", v, "scale_neighbour", 1));
  p.addParameter ("seed", recipe.seed, @(v) check_option ("count", v, "seed", 0));
endfunction

function ok = check_words_count (V)
  ok = check_option ("count", V, "V", 0) && V != 1;
  if (! ok)
    error ("V must be 0 (no visual words) or a whole number of at least 2");
  endif
endfunction
