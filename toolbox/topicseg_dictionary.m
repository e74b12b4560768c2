function [dict, descriptors] = topicseg_dictionary (imgs, sites, V, varargin)
  ## TOPICSEG_DICTIONARY  Learn a dictionary of V visual words over many photos
  ##
  ##   DICT = topicseg_dictionary (IMGS, SITES, V)
  ##   DICT = topicseg_dictionary (IMGS, SITES, V, NAME, VALUE, ...)
  ##   [DICT, D] = topicseg_dictionary (...)
  ##
  ##   Describes the texture of every site of every photo and clusters all
  ##   the descriptors together into V visual words by k-means, so that word
  ##   w means the same in every photo. topicseg_words then gives each site
  ##   of any photo, old or new, its word. DICT is a plain struct: save it
  ##   and load it like any variable (save ("dict.mat", "dict")).
  ##
  ##   IMGS is one photo or a cell array of photos (arrays or file names, as
  ##   topicseg_sites takes them); SITES the site map of each (one map, or a
  ##   cell array of maps in the same order). V is the number of words, at
  ##   least 2 and at most the number of sites of all photos.
  ##
  ##   The descriptor of a site is its texture (topicseg_texture with
  ##   "orientation_bins", "blur_sigmas" and "integration_sigma") followed by
  ##   its mean chroma (Lab a and b, divided by 100) times "chroma_weight".
  ##   k-means starts from k-means++ seeds drawn from "seed" and runs at most
  ##   "rounds" Lloyd rounds; the same inputs give the same dictionary on
  ##   every system.
  ##
  ##   Options (defaults in topicseg_recipe):
  ##     "seed"              seed of the k-means start (default 1)
  ##     "orientation_bins"  orientation bins (default 8)
  ##     "blur_sigmas"       blurs in pixels (default [1 2])
  ##     "integration_sigma" window of the texture energy (default 6)
  ##     "chroma_weight"     weight of the chroma (default 0.2; 0: texture only)
  ##     "rounds"            most Lloyd rounds (default 100)
  ##
  ##   DICT has the fields V, centres (V-by-F, F = orientation_bins *
  ##   numel (blur_sigmas) + 2), orientation_bins, blur_sigmas,
  ##   integration_sigma and chroma_weight. D holds the descriptors the
  ##   centres were learned from, one N-by-F matrix per photo (a 1-by-J cell
  ##   array): the words of those photos are their nearest centres, as
  ##   topicseg_words would find them, without describing the photos again.
  ##
  ##   Example:
  ##     photos = {"data/coffee.png", "data/chelsea.png"};
  ##     sites = cellfun (@topicseg_sites, photos, "uniformoutput", false);
  ##     dict = topicseg_dictionary (photos, sites, 24);
  ##     save ("-binary", "dict.bin", "dict");
  ##     words = topicseg_words (photos{1}, sites{1}, dict);
  ##
  ##   See also: topicseg_words, topicseg_segment.

  recipe = topicseg_recipe ();
  p = inputParser ();
  p.FunctionName = "topicseg_dictionary";
  p.addRequired ("imgs");
  p.addRequired ("sites");
  p.addRequired ("V", @(v) check_option ("count", v, "V", 2));
  p.addParameter ("seed", recipe.seed, @(v) check_option ("count", v, "seed", 0));
  add_texture_options (p, recipe);
  p.addParameter ("chroma_weight", recipe.chroma_weight,
                  @(v) check_option ("number", v, "chroma_weight", 0, Inf));
  p.addParameter ("rounds", recipe.kmeans_rounds,
                  @(v) check_option ("count", v, "rounds", 1));
  p.parse (imgs, sites, V, varargin{:});
  opts = p.Results;
  [imgs, sites] = photo_list (imgs, sites, "topicseg_dictionary");
  dict = struct ("V", V, "centres", [], "orientation_bins", opts.orientation_bins,
                 "blur_sigmas", opts.blur_sigmas(:).',
                 "integration_sigma", opts.integration_sigma,
                 "chroma_weight", opts.chroma_weight);
  descriptors = cell (1, numel (imgs));
  options = descriptor_options (dict);
  for j = 1:numel (imgs)
    photo = photo_inputs (imgs{j});
    descriptors{j} = topicseg_pipeline ("descriptors", photo{:}, double (sites{j}),
                                        options{:});
  endfor
  dict.centres = learn_centres (descriptors, V, opts.seed, opts.rounds);
endfunction

%!shared photos, sites
%! rand ("state", 3);
%! stripes = repmat (mod (1:48, 4) < 2, 48, 1);
%! photos = {[stripes, rot90(stripes)], 0.5 + 0.1 * rand(48, 96)};
%! sites = cellfun (@(p) topicseg_sites (p, "method", "patches", "size", 8),
%!                  photos, "uniformoutput", false);

## Words from a saved and reloaded dictionary are the same as from the
## learned one, on the photos it learned from and on a new one.
%!test
%! dict = topicseg_dictionary (photos, sites, 4);
%! assert (dict.V, 4);
%! assert (size (dict.centres), [4 18]);
%! file = [tempname() ".mat"];
%! unwind_protect
%!   save ("-binary", file, "dict");
%!   loaded = load (file);
%! unwind_protect_cleanup
%!   delete (file);
%! end_unwind_protect
%! for j = 1:2
%!   assert (topicseg_words (photos{j}, sites{j}, loaded.dict),
%!           topicseg_words (photos{j}, sites{j}, dict));
%! endfor
%! new_photo = fliplr (photos{1});
%! assert (topicseg_words (new_photo, sites{1}, loaded.dict),
%!         topicseg_words (new_photo, sites{1}, dict));

## The same seed gives the same dictionary; vertical and horizontal stripes
## and flat noise get different words.
%!test
%! dict = topicseg_dictionary (photos, sites, 3, "seed", 7);
%! assert (topicseg_dictionary (photos, sites, 3, "seed", 7), dict);
%! words = topicseg_words (photos{1}, sites{1}, dict);
%! assert (numel (unique (words(1:36))), 1);
%! assert (numel (unique (words(37:72))), 1);
%! noise = topicseg_words (photos{2}, sites{2}, dict);
%! assert (numel (unique ([words(1), words(37), noise(1)])), 3);

%!error <topicseg_dictionary: 6 sites cannot give 7 visual words>
%! topicseg_dictionary (photos{1}(1:16, 1:24), topicseg_sites (zeros (16, 24), "method", "patches", "size", 8), 7)
%!error <failed validation of V. V must be a whole number of at least 2> topicseg_dictionary (photos, sites, 1)
%!error <failed validation of SEED> topicseg_dictionary (photos, sites, 3, "seed", -1)
%!error <failed validation of ORIENTATION_BINS> topicseg_dictionary (photos, sites, 3, "orientation_bins", 0)
%!error <failed validation of BLUR_SIGMAS> topicseg_dictionary (photos, sites, 3, "blur_sigmas", [])
%!error <failed validation of INTEGRATION_SIGMA> topicseg_dictionary (photos, sites, 3, "integration_sigma", -1)
%!error <failed validation of CHROMA_WEIGHT> topicseg_dictionary (photos, sites, 3, "chroma_weight", -1)
%!error <failed validation of ROUNDS> topicseg_dictionary (photos, sites, 3, "rounds", 0)
%!error <topicseg_dictionary: 2 photos but 1 site map> topicseg_dictionary (photos, sites(1), 3)
