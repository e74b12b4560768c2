function sites = topicseg_sites (img, varargin)
  ## TOPICSEG_SITES  Split a photo into sites: SLIC superpixels or square patches
  ##
  ##   SITES = topicseg_sites (IMG)
  ##   SITES = topicseg_sites (IMG, NAME, VALUE, ...)
  ##
  ##   Returns the site map of the photo IMG: an H-by-W double matrix whose
  ##   entry is the site (1..N) of each pixel, every number from 1 to N used.
  ##
  ##   IMG is a grey (H-by-W), RGB (H-by-W-by-3) or alpha-channel photo
  ##   (H-by-W-by-2 or -by-4, the alpha ignored) of any class imread returns
  ##   (integers over their full range, double or single in [0, 1], logical),
  ##   or the name of an image file.
  ##
  ##   Options:
  ##     "method"       "slic" (default): superpixels that follow the edges of
  ##                    the CIE Lab photo; "patches": a grid of squares.
  ##     "size"         SLIC grid step, or patch side, in pixels (default 12).
  ##     "compactness"  SLIC weight of position against colour (default 10):
  ##                    larger values give rounder, more regular superpixels.
  ##     "iterations"   SLIC rounds (default 10).
  ##
  ##   Example:
  ##     img = imread ("data/coffee.png");
  ##     sites = topicseg_sites (img, "size", 16);
  ##     printf ("%d sites\n", max (sites(:)));
  ##
  ##   See also: topicseg_features, topicseg_segment, topicseg_recipe.

  recipe = topicseg_recipe ();
  p = inputParser ();
  p.FunctionName = "topicseg_sites";
  p.addRequired ("img");
  p.addParameter ("method", recipe.site_method,
                  @(v) check_option ("choice", v, "method", {"slic", "patches"}));
  p.addParameter ("size", recipe.site_size, @(v) check_option ("count", v, "size", 1));
  p.addParameter ("compactness", recipe.compactness,
                  @(v) check_option ("number", v, "compactness", 0, Inf));
  p.addParameter ("iterations", recipe.slic_iterations,
                  @(v) check_option ("count", v, "iterations", 1));
  p.parse (img, varargin{:});
  opts = p.Results;
  img = image_as_double (img, "topicseg_sites");
  photo = photo_inputs (img);
  sites = topicseg_pipeline ("sites", photo{:}, lower (opts.method), double (opts.size),
                             double (opts.compactness), double (opts.iterations));
endfunction

%!shared img
%! [r, c] = ndgrid (1:40, 1:60);
%! img = cat (3, r / 40, c / 60, 0.5 * ones (40, 60));

%!test
%! for method = {"slic", "patches"}
%!   sites = topicseg_sites (img, "method", method{1}, "size", 8);
%!   assert (size (sites), [40 60]);
%!   assert (unique (sites(:))', 1:max (sites(:)));
%! endfor

## Patches cover the photo in a grid, the last row and column cut short.
%!assert (topicseg_sites (zeros (5, 7), "method", "patches", "size", 3),
%!        [1 1 1 3 3 3 5; 1 1 1 3 3 3 5; 1 1 1 3 3 3 5; 2 2 2 4 4 4 6; 2 2 2 4 4 4 6])

## Every class imread returns, grey and with alpha channels, gives the same
## sites as the double photo it stands for.
%!test
%! grey = round (255 * img(:, :, 1)) / 255;
%! expected = topicseg_sites (grey);
%! assert (topicseg_sites (uint8 (255 * grey)), expected);
%! assert (topicseg_sites (uint16 (257 * 255 * grey)), expected);
%! assert (topicseg_sites (single (grey)), expected);
%! assert (topicseg_sites (cat (3, grey, ones (40, 60))), expected);
%! rgb = round (255 * img) / 255;
%! assert (topicseg_sites (cat (3, uint8 (255 * rgb), uint8 (255 * ones (40, 60)))),
%!         topicseg_sites (rgb));
%! assert (max (topicseg_sites (true (40, 60))(:)), max (expected(:)));

## A photo smaller than one site is one site.
%!assert (topicseg_sites (rand (5, 5), "size", 12), ones (5, 5))

%!error <failed validation of METHOD. method must be one of "slic", "patches"> topicseg_sites (img, "method", "grid")
%!error <failed validation of SIZE. size must be a whole number of at least 1> topicseg_sites (img, "size", 0)
%!error <failed validation of COMPACTNESS. compactness must be a number from 0 to Inf> topicseg_sites (img, "compactness", -1)
%!error <failed validation of ITERATIONS. iterations must be a whole number of at least 1> topicseg_sites (img, "iterations", 1.5)
%!error <topicseg_sites: .*not a valid parameter> topicseg_sites (img, "colour", 1)
%!error <topicseg_sites: a photo must have 1 .*not 5> topicseg_sites (zeros (4, 4, 5))
%!error <topicseg_sites: a photo must be a non-empty real> topicseg_sites ({})
%!error <topicseg_sites: a photo must hold finite values> topicseg_sites (NaN (4, 4))
%!error <topicseg_sites: a floating-point photo must hold values from 0 to 1, and the photo holds values from 0 to 255> topicseg_sites ([0 255; 0 0])
