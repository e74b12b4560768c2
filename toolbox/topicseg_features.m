function [X, kept] = topicseg_features (img, sites, varargin)
  ## TOPICSEG_FEATURES  One observation row per site: its mean colour and position
  ##
  ##   X = topicseg_features (IMG, SITES)
  ##   [X, KEPT] = topicseg_features (IMG, SITES, NAME, VALUE, ...)
  ##
  ##   Row i of X describes site i of the site map SITES (H-by-W, values
  ##   1..N, as topicseg_sites returns) of the photo IMG (any photo
  ##   topicseg_sites takes): its mean CIE Lab colour (L, a, b) divided by
  ##   "colour_scale", then its centroid (row, column) divided by the photo's
  ##   longest side and multiplied by "position_scale". These are the scales
  ##   the samplers' fixed Gaussian prior (0.01 times the identity) expects:
  ##   colour spreads over a few units and leads, position over one.
  ##
  ##   Columns that hardly vary over the sites (standard deviation below
  ##   "constant_spread") are dropped, so that a grey photo (whose a and b are
  ##   constant) does not hand the Gaussian term a singular covariance. KEPT
  ##   is the 1-by-5 logical mask of the columns L, a, b, row, column that
  ##   remain.
  ##
  ##   Options (defaults in topicseg_recipe):
  ##     "colour_scale"     divisor of the Lab colour (default 20)
  ##     "position_scale"   weight of the position (default 1)
  ##     "constant_spread"  least standard deviation of a kept column
  ##                        (default 1e-3)
  ##
  ##   Example:
  ##     img = imread ("data/chelsea.png");
  ##     sites = topicseg_sites (img);
  ##     X = topicseg_features (img, sites);     % N-by-5
  ##
  ##   See also: topicseg_sites, topicseg_affinity, zel_sample_images.

  recipe = topicseg_recipe ();
  p = inputParser ();
  p.FunctionName = "topicseg_features";
  p.addRequired ("img");
  p.addRequired ("sites");
  p.addParameter ("colour_scale", recipe.colour_scale,
                  @(v) check_option ("number", v, "colour_scale", realmin, Inf));
  p.addParameter ("position_scale", recipe.position_scale,
                  @(v) check_option ("number", v, "position_scale", 0, Inf));
  p.addParameter ("constant_spread", recipe.constant_spread,
                  @(v) check_option ("number", v, "constant_spread", 0, Inf));
  p.parse (img, sites, varargin{:});
  opts = p.Results;
  img = image_as_double (img, "topicseg_features");
  check_site_map (sites, img, "topicseg_features");
  photo = photo_inputs (img);
  [X, kept] = topicseg_pipeline ("features", photo{:}, double (sites),
                                 double (opts.colour_scale),
                                 double (opts.position_scale),
                                 double (opts.constant_spread));
  kept = logical (kept);
endfunction

%!shared img, sites
%! img = zeros (20, 30, 3);
%! img(:, 1:15, 1) = 1;
%! img(:, 16:end, 3) = 1;
%! sites = topicseg_sites (img, "method", "patches", "size", 5);

%!test
%! [X, kept] = topicseg_features (img, sites);
%! assert (size (X), [max(sites(:)), 5]);
%! assert (kept, true (1, 5));
%! ## The first site is the top left patch: pure red, centred on (3, 3).
%! assert (X(1, 4:5), [3 3] / 30, 1e-12);
%! assert (X(1, 1:3), [53.2408 80.0925 67.2032] / 20, 1e-3);

## A grey photo has constant a and b: they are dropped, and so is any
## column of a photo that is flat in it.
%!test
%! [X, kept] = topicseg_features (img(:, :, 1), sites);
%! assert (kept, logical ([1 0 0 1 1]));
%! assert (columns (X), 3);
%! [X, kept] = topicseg_features (ones (20, 30), sites, "position_scale", 0);
%! assert (kept, false (1, 5));
%! assert (size (X), [max(sites(:)), 0]);

%!test
%! X = topicseg_features (img, sites, "colour_scale", 40, "position_scale", 2);
%! assert (X(1, :), [[53.2408 80.0925 67.2032] / 40, [3 3] / 15], 1e-3);

## A photo of an integer class is its values rescaled from the class's full
## range, (x - min) / (max - min), to the last bit.
%!test
%! rand ("state", 2);
%! for c = {"uint8", "uint16", "uint32", "uint64", "int8", "int16", "int32", "int64"}
%!   [low, high] = deal (double (intmin (c{1})), double (intmax (c{1})));
%!   photo = cast (low + (high - low) * rand (20, 30, 3), c{1});
%!   photo(1, 1:2, :) = repmat (cast ([low high], c{1}), [1 1 3]);
%!   assert (isequal (topicseg_features (photo, sites),
%!                    topicseg_features ((double (photo) - low) / (high - low), sites)),
%!           "a photo of class %s", c{1});
%! endfor

%!error <topicseg_features: the site map must be 20-by-30> topicseg_features (img, sites(1:10, :))
%!error <topicseg_features: the site map must hold whole numbers from 1 to N> topicseg_features (img, sites - 1)
%!error <failed validation of COLOUR_SCALE> topicseg_features (img, sites, "colour_scale", 0)
%!error <failed validation of POSITION_SCALE> topicseg_features (img, sites, "position_scale", -1)
%!error <failed validation of CONSTANT_SPREAD> topicseg_features (img, sites, "constant_spread", NaN)
