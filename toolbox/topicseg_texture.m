function descriptors = topicseg_texture (img, site_map, varargin)
  ## TOPICSEG_TEXTURE  A texture descriptor per site: oriented gradient energy
  ##
  ##   T = topicseg_texture (IMG, SITES)
  ##   T = topicseg_texture (IMG, SITES, NAME, VALUE, ...)
  ##
  ##   Row i of T describes the texture around site i of the site map SITES
  ##   of the photo IMG (any photo topicseg_sites takes). For each Gaussian
  ##   blur of the lightness (Lab L / 100) in "blur_sigmas", every pixel's
  ##   gradient magnitude goes to the one of "orientation_bins" unsigned
  ##   orientation bins its gradient falls in (0 to pi, bin b holding
  ##   [b-1, b) pi / bins); each bin's energy map is blurred by
  ##   "integration_sigma" (0: not at all), so that a site also sees the
  ##   pattern around it, averaged over the site's pixels and square-rooted.
  ##   Every blur is separable over a radius of ceil(3 sigma); the gradients
  ##   are central differences; both repeat the edge pixels beyond the
  ##   border. The descriptor is F = bins * numel(blur_sigmas) long, the
  ##   bins of the first blur first. topicseg_dictionary clusters these
  ##   descriptors (with the sites' chroma) into visual words; they also
  ##   serve as texture features of your own.
  ##
  ##   Options (defaults in topicseg_recipe):
  ##     "orientation_bins"  orientation bins (default 8)
  ##     "blur_sigmas"       blurs in pixels (default [1 2])
  ##     "integration_sigma" window of the energy, in pixels (default 6)
  ##
  ##   Example:
  ##     img = imread ("data/tulips.png");
  ##     sites = topicseg_sites (img);
  ##     T = topicseg_texture (img, sites);     % N-by-16
  ##
  ##   See also: topicseg_dictionary, topicseg_features.

  recipe = topicseg_recipe ();
  p = inputParser ();
  p.FunctionName = "topicseg_texture";
  p.addRequired ("img");
  p.addRequired ("sites");
  add_texture_options (p, recipe);
  p.parse (img, site_map, varargin{:});
  rho = p.Results.integration_sigma;
  bins = p.Results.orientation_bins;
  sigmas = p.Results.blur_sigmas;
  img = image_as_double (img, "topicseg_texture");
  check_site_map (site_map, img, "topicseg_texture");
  photo = photo_inputs (img);
  descriptors = topicseg_pipeline ("texture", photo{:}, double (site_map), double (bins),
                                   double (sigmas(:).'), double (rho));
endfunction

## A flat photo has no texture; vertical stripes put their energy in the
## horizontal-gradient bin (orientation 0) of each blur.
%!test
%! sites = topicseg_sites (zeros (16, 16), "method", "patches", "size", 8);
%! assert (topicseg_texture (0.5 * ones (16, 16), sites), zeros (4, 16));
%! stripes = repmat (mod (1:16, 4) < 2, 16, 1);
%! for rho = [0 3]
%!   T = topicseg_texture (stripes, sites, "orientation_bins", 4, "blur_sigmas", 1,
%!                         "integration_sigma", rho);
%!   assert (size (T), [4 4]);
%!   assert (all (T(:, 1) > 0) && all (all (T(:, 2:4) < 1e-12)));
%! endfor

## The window lets a flat site see a textured neighbour's energy.
%!test
%! img = [zeros(16, 16), repmat(mod(1:8, 2), 16, 1)];
%! sites = topicseg_sites (img, "method", "patches", "size", 8);
%! alone = topicseg_texture (img, sites, "integration_sigma", 0);
%! pooled = topicseg_texture (img, sites, "integration_sigma", 4);
%! assert (alone(1, :), zeros (1, 16));
%! assert (any (pooled(1, :) > 0));

%!error <failed validation of ORIENTATION_BINS> topicseg_texture (zeros (4), ones (4), "orientation_bins", 0)
%!error <failed validation of BLUR_SIGMAS> topicseg_texture (zeros (4), ones (4), "blur_sigmas", 0)
%!error <failed validation of INTEGRATION_SIGMA> topicseg_texture (zeros (4), ones (4), "integration_sigma", -1)
%!error <topicseg_texture: the site map must be 4-by-4> topicseg_texture (zeros (4), ones (3))
