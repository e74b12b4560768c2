function A = topicseg_affinity (X, varargin)
  ## TOPICSEG_AFFINITY  Sparse k-nearest-neighbour affinities between sites
  ##
  ##   A = topicseg_affinity (X)
  ##   A = topicseg_affinity (X, NAME, VALUE, ...)
  ##
  ##   Ties each site (row of X, as topicseg_features returns) to its
  ##   "neighbours" nearest sites by Euclidean distance, and to every site
  ##   that counts it among its own, and turns each such distance d into the
  ##   locally scaled affinity exp(-d/s) of neighbour_affinity: s is the
  ##   geometric mean of the two sites' scales, a site's scale its distance
  ##   to its "scale_neighbour"-th nearest tied site. A is the sparse,
  ##   symmetric N-by-N matrix the samplers take; pairs that are not tied
  ##   have no entry. The diagonal holds 1, each site's affinity to itself:
  ##   the samplers leave it out of a site's draw, and it keeps the
  ##   log-likelihood finite when a site is alone in its topic. Two sites with the same features get the strongest tie
  ##   (their distance is stored as realmin, since a sparse matrix cannot
  ##   hold a 0).
  ##
  ##   Options (defaults in topicseg_recipe):
  ##     "neighbours"       nearest sites each site is tied to (default 10)
  ##     "scale_neighbour"  the tied neighbour that sets the local scale
  ##                        (default 7; at most "neighbours")
  ##
  ##   Example:
  ##     img = imread ("data/coffee.png");
  ##     sites = topicseg_sites (img);
  ##     A = topicseg_affinity (topicseg_features (img, sites), "neighbours", 8);
  ##
  ##   See also: neighbour_affinity, topicseg_features, zel_sample_images.

  recipe = topicseg_recipe ();
  p = inputParser ();
  p.FunctionName = "topicseg_affinity";
  p.addRequired ("X", @(v) check_observations (v));
  p.addParameter ("neighbours", recipe.neighbours,
                  @(v) check_option ("count", v, "neighbours", 1));
  p.addParameter ("scale_neighbour", recipe.scale_neighbour,
                  @(v) check_option ("count", v, "scale_neighbour", 1));
  p.parse (X, varargin{:});
  opts = p.Results;
  if (opts.scale_neighbour > opts.neighbours)
    error ("topicseg_affinity: scale_neighbour (%d) must not exceed neighbours (%d)",
           opts.scale_neighbour, opts.neighbours);
  endif
  A = topicseg_pipeline ("affinity", double (X), double (opts.neighbours),
                         double (opts.scale_neighbour));
endfunction

function ok = check_observations (X)
  ok = isnumeric (X) && isreal (X) && ismatrix (X) && all (isfinite (X(:)));
  if (! ok)
    error ("X must be a real N-by-D matrix of finite numbers");
  endif
endfunction

%!test
%! X = [0 0; 0 1; 5 5; 5 6; 0 2];
%! A = topicseg_affinity (X, "neighbours", 1, "scale_neighbour", 1);
%! assert (issparse (A));
%! assert (full (A), full (A'));
%! ## Each site is tied to itself, to its nearest site, and that one to it.
%! assert (full (A != 0), logical ([1 1 0 0 0; 1 1 0 0 1; 0 0 1 1 0;
%!                                  0 0 1 1 0; 0 1 0 0 1]));
%! assert (full (diag (A))', ones (1, 5));
%! assert (full (A(1, 2)), exp (-1));

## Identical sites are tied as strongly as can be; so is every site when
## all features are the same, or when there are none.
%!test
%! A = topicseg_affinity ([1 1; 1 1; 3 3], "neighbours", 2, "scale_neighbour", 1);
%! assert (full (A(1, 2)), 1);
%! assert (full (topicseg_affinity (zeros (4, 0), "neighbours", 3, "scale_neighbour", 2)),
%!         ones (4));

## Fewer sites than neighbours ties every pair; one site is tied to itself only.
%!test
%! A = topicseg_affinity (rand (3, 2));
%! assert (full (A != 0), true (3));
%! assert (topicseg_affinity (1), sparse (1));

%!error <failed validation of X. X must be a real N-by-D matrix> topicseg_affinity ([1 NaN])
%!error <failed validation of NEIGHBOURS. neighbours must be a whole number of at least 1> topicseg_affinity (rand (5, 2), "neighbours", 0)
%!error <failed validation of SCALE_NEIGHBOUR> topicseg_affinity (rand (5, 2), "scale_neighbour", 2.5)
%!error <scale_neighbour \(8\) must not exceed neighbours \(4\)> topicseg_affinity (rand (5, 2), "neighbours", 4, "scale_neighbour", 8)
