function add_region_options (p, recipe)
  ## The options of the regions and of the boundaries that topicseg_segment
  ## takes and that topicseg_batch passes on to it, added to the inputParser
  ## P with their defaults: the recipe's min_region and merge_colour, no
  ## boundaries, and the pipeline's levels.
  p.addParameter ("min_region", recipe.min_region, @(v) check_min_region (v));
  p.addParameter ("merge_colour", recipe.merge_colour,
                  @(v) check_option ("number", v, "merge_colour", 0, Inf));
  p.addParameter ("boundaries", false, @(v) check_option ("flag", v, "boundaries"));
  p.addParameter ("levels", boundary_levels (), @(v) check_levels (v));
endfunction

## The default levels of the hierarchy, the pipeline's.
function levels = boundary_levels ()
  [names, ~, values] = topicseg_pipeline ("recipe", "boundaries");
  levels = values{strcmp (names, "levels")};
endfunction

function ok = check_levels (value)
  ok = (isnumeric (value) && isreal (value) && isvector (value) && ! isempty (value)
        && all (isfinite (value)) && all (value >= 0 & value <= 1)
        && all (diff (double (value)) > 0));
  if (! ok)
    error ("levels must be a number or a non-empty vector of rising numbers, each from 0 to 1");
  endif
endfunction

function ok = check_min_region (value)
  ok = (isnumeric (value) && isreal (value) && isscalar (value) && isfinite (value)
        && value >= 0 && (value < 1 || value == fix (value)));
  if (! ok)
    error ("min_region must be a fraction of the photo's pixels (at least 0, below 1) or a whole number of pixels");
  endif
endfunction
