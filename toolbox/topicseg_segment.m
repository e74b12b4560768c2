function seg = topicseg_segment (imgs, varargin)
  ## TOPICSEG_SEGMENT  Segment one photo, or several together, into topics
  ##
  ##   SEG = topicseg_segment (IMGS)
  ##   SEG = topicseg_segment (IMGS, NAME, VALUE, ...)
  ##
  ##   From photos to label images in one call: splits each photo into sites
  ##   (topicseg_sites), describes every site by its colour and position
  ##   (topicseg_features), its texture (topicseg_texture) and a visual word
  ##   of a dictionary learned over all the photos (topicseg_dictionary,
  ##   topicseg_words), ties each site to its nearest sites in colour,
  ##   position and texture (topicseg_affinity), and samples
  ##   the topics of all photos in one zel_sample_images call, so that the
  ##   photos share one word-by-topic table and topic k means the same in
  ##   every photo.
  ##
  ##   IMGS is one photo or a cell array of photos: arrays (grey, RGB, or
  ##   with an alpha channel; any class imread returns) or file names.
  ##
  ##   SEG is a struct array with one element per photo (1-by-J; J-by-C with
  ##   "keep", "all"), with the fields
  ##     label_image  H-by-W: the topic (1..K) of every pixel
  ##     sites        H-by-W: the site map
  ##     labels       N-by-S: the site labels of each of the S samples
  ##     loglik       1-by-S: the log-likelihood of all photos after each sample
  ##     seed         the seed the chain was sampled with
  ##     table        V-by-K: the shared word-by-topic table after the last
  ##                  sample (0-by-K without words)
  ##     regions      H-by-W: the photo cut into regions 1..R, connected
  ##                  pieces of one topic, none smaller than "min_region"
  ##                  (unless it is the only one), numbered by their first
  ##                  pixel down the columns. A piece smaller than that takes
  ##                  the topic of the neighbour it shares the longest
  ##                  boundary with; then touching regions whose mean
  ##                  colours lie within "merge_colour" join, the smaller
  ##                  taking the other's topic.
  ##     region_topics  R-by-1: the topic of every region;
  ##                  region_topics(regions) is the label image with the
  ##                  small pieces merged and the regions of close colour
  ##                  joined
  ##   With "boundaries", true, also the fields, from the chain's samples
  ##     boundary     H-by-W in [0, 1]: for every pixel, the largest fraction
  ##                  of samples in which its site and the site of its right
  ##                  or lower neighbour have different topics (0 where both
  ##                  are its own site)
  ##     uncertainty  H-by-W: for every pixel, 1 - the share of samples in
  ##                  which its site has its most frequent topic
  ##     hierarchy    H-by-W-by-L: a region map 1..R for each of the L
  ##                  "levels": touching sites join when the fraction of
  ##                  samples that put them apart is at most the level, the
  ##                  regions the connected groups of joined sites, numbered
  ##                  by their first pixel down the columns; each level's
  ##                  regions are unions of the level before's
  ##   loglik, seed and table belong to the run, the same in every photo.
  ##
  ##   Options (defaults in topicseg_recipe):
  ##     "K"           number of topics (default 4).
  ##     "schedule"    sweeps before each sample: the first entry is the
  ##                   burn-in (default [50, 5 5 ... 5], 21 samples).
  ##     "sample"      "mode" (default): each site takes its most frequent
  ##                   label over the samples (the lower one on a tie);
  ##                   "last": its label in the last sample.
  ##     "lambda"      weight of the Gaussian colour-and-position term, one
  ##                   value or K, each in [0, 1] (default 0.1; 0: affinity
  ##                   and words only). A chain in which a topic's sites
  ##                   are too alike for its Gaussian is sampled again with
  ##                   lambda 0, with a warning "topicseg:gaussian_fallback".
  ##     "alpha"       Dirichlet pseudo-count, one value or K, each > 0
  ##                   (default 1).
  ##     "Eta"         pseudo-count of the word-by-topic table, > 0
  ##                   (default 0.5).
  ##     "V"           visual words of the dictionary learned on the photos
  ##                   (default 24); 0 samples without words. Photos of
  ##                   fewer sites get one word per site instead, with a
  ##                   warning "topicseg:few_sites".
  ##     "dictionary"  a dictionary of topicseg_dictionary to use instead of
  ##                   learning one (its V wins).
  ##     "sites"       "slic" (default) or "patches", or the site maps
  ##                   themselves: one H-by-W map, or a cell array, one per photo.
  ##     "site_size"   SLIC grid step or patch side in pixels (default 12).
  ##     "neighbours"  nearest sites each site is tied to (default 10).
  ##     "scale_neighbour"  the neighbour that sets a site's local scale
  ##                   (default 7).
  ##     "seed"        seed of the dictionary and of the first chain
  ##                   (default 1): the same options and seed give the same
  ##                   label images.
  ##     "min_region"  the smallest region of regions: a fraction of the
  ##                   photo's pixels when below 1 (default 0.01), else a
  ##                   whole number of pixels; 0 or 1 keeps every piece.
  ##     "merge_colour"  touching regions whose mean Lab colours differ by at
  ##                   most this then join, the closest first, the smaller
  ##                   taking the other's topic (default 6; 0 joins none).
  ##     "boundaries"  true: add boundary, uncertainty and hierarchy to SEG
  ##                   (default false).
  ##     "levels"      the levels of hierarchy, rising, each from 0 to 1
  ##                   (default 0.1:0.1:0.9).
  ##     "chains"      C independent chains, seeded seed, seed+1, ...,
  ##                   seed+C-1 (default 3).
  ##     "keep"        "best" (default): the chain with the highest final
  ##                   log-likelihood; "all": every chain, one column of SEG
  ##                   each.
  ##     "quiet"       true: the plug-ins write no log lines (default false).
  ##     "dump_file"   where the sampler dumps its state after each sample.
  ##                   Default: a file of this call's own, removed at its end
  ##                   (or TOPICSEG_DUMP_FILE when the caller set it), so
  ##                   that concurrent runs never collide; it lies in
  ##                   /dev/shm (in memory) where there is one, unless the
  ##                   caller set TMPDIR, else in tempdir;
  ##                   "/tmp/sample_stater.dat" asks for the plug-ins' default.
  ##
  ##   Example:
  ##     seg = topicseg_segment ("data/coffee.png", "K", 3, "quiet", true);
  ##     imshow (topicseg_overlay ("data/coffee.png", seg.label_image));
  ##     ## Three photos together; topic k is the same in all of them.
  ##     seg = topicseg_segment ({"data/coffee.png", "data/chelsea.png", ...
  ##                              "data/tulips.png"}, "chains", 3);
  ##     figure; imagesc (seg(2).label_image); axis image;
  ##
  ##   See also: topicseg_overlay, topicseg_match_topics, topicseg_recipe,
  ##   zel_sample_images.

  [recipe, p] = options_parser ();
  ## The photos go past the parser, which holds on to what it parsed until
  ## the next call: it would only check that they are there.
  p.parse ([], varargin{:});
  opts = p.Results;
  if (any (strcmp (p.UsingDefaults, "dump_file")))
    opts.dump_file = getenv ("TOPICSEG_DUMP_FILE");
  endif
  opts = check_segment_options (opts, "topicseg_segment");

  imgs = photo_list (imgs, [], "topicseg_segment");
  sites = site_maps (imgs, opts);
  J = numel (imgs);
  dict = opts.dictionary;
  if (isempty (dict) && opts.V > 0)
    ## A dictionary learned here describes the photos as topicseg_dictionary
    ## would by default.
    dict = struct ("V", opts.V, "centres", [], "orientation_bins", recipe.orientation_bins,
                   "blur_sigmas", recipe.blur_sigmas,
                   "integration_sigma", recipe.integration_sigma,
                   "chroma_weight", recipe.chroma_weight);
  endif
  if (isempty (dict))
    word_options = {[], [], [], []};
  else
    word_options = descriptor_options (dict);
  endif
  [sites, X, A, F, photos] = prepare_photos (imgs, sites, opts, recipe, word_options);
  words = site_words (F, dict, isempty (opts.dictionary), opts.seed,
                      recipe.kmeans_rounds);

  check_observations (X, opts);
  guards = run_environment (opts);
  chains = sample_chains (A, X, words, opts, opts.seed + (0:opts.chains-1));
  clear guards;

  if (strcmpi (opts.keep, "best"))
    chains = best_chain (chains);
  endif
  seg = struct ("label_image", {}, "sites", {}, "labels", {}, "loglik", {},
                "seed", {}, "table", {}, "regions", {}, "region_topics", {});
  if (opts.boundaries)
    seg = struct ("label_image", {}, "sites", {}, "labels", {}, "loglik", {},
                  "seed", {}, "table", {}, "regions", {}, "region_topics", {},
                  "boundary", {}, "uncertainty", {}, "hierarchy", {});
  endif
  for c = 1:numel (chains)
    for j = 1:J
      labels = chains{c}.labels{j};
      label_image = topicseg_pipeline ("label_image", double (sites{j}), double (labels),
                                       double (opts.K), lower (opts.sample));
      [regions, region_topics] = topicseg_pipeline ( ...
        "regions", label_image, double (opts.min_region), photos{j}{1},
        double (opts.merge_colour));
      one = struct ("label_image", label_image, "sites", sites{j},
                    "labels", labels, "loglik", chains{c}.loglik,
                    "seed", chains{c}.seed, "table", chains{c}.table,
                    "regions", regions, "region_topics", region_topics);
      if (opts.boundaries)
        one = add_boundaries (one, opts);
      endif
      seg(j, c) = one;
    endfor
  endfor
  if (columns (seg) == 1)
    seg = seg.';
  endif
endfunction

## The recipe and the parser of the options, made once per session: both
## hold the plug-in's defaults alone, which do not change while it is
## loaded, and building the parser takes longer than parsing with it. The
## default of "dump_file" is the environment's at each call.
function [recipe, p] = options_parser ()
  persistent made = {};
  if (isempty (made))
    recipe = topicseg_recipe ();
    p = inputParser ();
    p.FunctionName = "topicseg_segment";
    p.addRequired ("imgs");
    add_segment_options (p, recipe);
    p.addParameter ("chains", recipe.chains, @(v) check_option ("count", v, "chains", 1));
    p.addParameter ("dictionary", [], @(v) isempty (v) || check_dictionary (v, "dictionary"));
    p.addParameter ("sites", recipe.site_method, @(v) check_sites (v));
    add_region_options (p, recipe);
    p.addParameter ("keep", "best", @(v) check_option ("choice", v, "keep", {"best", "all"}));
    p.addParameter ("quiet", false, @(v) check_option ("flag", v, "quiet"));
    p.addParameter ("dump_file", "", @(v) check_option ("text", v, "dump_file"));
    made = {recipe, p};
  endif
  [recipe, p] = made{:};
endfunction

## The chain of the highest final log-likelihood among those that kept the
## Gaussian term if any did: a fallen-back chain's log-likelihood lacks that
## term, so the two kinds do not compare.
function chains = best_chain (chains)
  kept = ! cellfun (@(chain) chain.fallback, chains);
  if (any (kept))
    chains = chains(kept);
  endif
  final = cellfun (@(chain) chain.loglik(end), chains);
  chains = chains(topicseg_pipeline ("best_chain", final));
endfunction

function ok = check_sites (sites)
  if (ischar (sites))
    ok = check_option ("choice", sites, "sites", {"slic", "patches"});
  else
    ok = ((isnumeric (sites) && ismatrix (sites) && ! isempty (sites))
          || (iscell (sites) && ! isempty (sites)));
    if (! ok)
      error ("sites must be \"slic\", \"patches\", a site map or a cell array of site maps");
    endif
  endif
endfunction

## What the chain's samples say beyond the label image: how often they put
## neighbouring sites apart, how often a site leaves its most frequent
## topic, and the regions nested over the levels.
function one = add_boundaries (one, opts)
  levels = double (opts.levels(:).');
  [one.boundary, one.uncertainty, stacked] = topicseg_pipeline ( ...
    "boundaries", double (one.sites), double (one.labels), double (opts.K), levels);
  one.hierarchy = reshape (stacked, rows (one.sites), columns (one.sites), numel (levels));
endfunction

## The site maps given for the photos, checked; {} when they are found with
## the rest of the photos' preparation (prepare_photos).
function sites = site_maps (imgs, opts)
  sites = {};
  if (! ischar (opts.sites))
    [~, sites] = photo_list (imgs, opts.sites, "topicseg_segment");
  endif
endfunction

## The sites, observations, affinities and word descriptors of every photo:
## one photo of a given site map by the "prepare" step, the others by one
## "prepare_group" step, which prepares them at the same time and finds
## their sites when SITES (of site_maps) is {}, each photo's colours
## converted once for both.
function [sites, X, A, F, inputs] = prepare_photos (imgs, sites, opts, recipe, word_options)
  graph = {double(opts.neighbours), double(opts.scale_neighbour)};
  if (isscalar (imgs) && ! isempty (sites))
    photo = photo_inputs (imgs{1});
    [X, A, F] = topicseg_pipeline ("prepare", photo{:}, double (sites{1}), graph{:},
                                   word_options{:});
    [X, A, F, inputs] = deal ({X}, {A}, {F}, {photo});
    return;
  endif
  site_options = cell (1, 4);
  if (isempty (sites))
    site_options = {lower(opts.sites), double(opts.site_size), recipe.compactness, ...
                    recipe.slic_iterations};
  endif
  inputs = cellfun (@photo_inputs, imgs, "uniformoutput", false);
  photos = cellfun (@(in) in{1}, inputs, "uniformoutput", false);
  heights = cellfun (@(in) in{2}, inputs);
  maps = cellfun (@double, sites, "uniformoutput", false);
  [found, X, A, F] = topicseg_pipeline ("prepare_group", photos, heights, maps,
                                        site_options{:}, graph{:}, word_options{:});
  if (isempty (sites))
    sites = found;
  endif
endfunction

## The words of the sites from their descriptors F: of the given dictionary,
## or of one learned over all the photos' descriptors at once, so that the
## photos are described only once.
function words = site_words (F, dict, learn, seed, rounds)
  if (isempty (dict))
    words = {};
    return;
  endif
  if (learn)
    dict.V = learned_size (F, dict.V);
    dict.centres = learn_centres (F, dict.V, seed, rounds);
  endif
  words = cellfun (@(f) topicseg_pipeline ("words", f, double (dict.centres)), F,
                   "uniformoutput", false);
  words = struct ("words", {words}, "V", dict.V);
endfunction

## k-means finds no more centres than there are sites: over fewer sites than
## V, the dictionary learned has one word per site, as if V had been that.
## (One site makes no dictionary, and k-means refuses it in its own words.)
function V = learned_size (F, V)
  sites = sum (cellfun (@rows, F));
  if (sites >= 2 && sites < V)
    warning ("topicseg:few_sites",
             ["topicseg_segment: %d sites cannot give %d visual words: the dictionary ", ...
              "learned over them has %d words, one per site (as with \"V\", %d)"],
             sites, V, sites, sites);
    V = sites;
  endif
endfunction

## The plug-ins read where to log and dump from the environment: set both
## for the run, and give the caller's values back however the call ends.
function guards = run_environment (opts)
  guards = {};
  if (opts.quiet)
    guards{end+1} = scoped_setenv ("TOPICSEG_LOG", "quiet");
  endif
  dump = opts.dump_file;
  if (isempty (dump))
    dump = [tempname(scratch_folder ()) "_topicseg.dat"];
    guards{end+1} = onCleanup (@() remove_file (dump));
  endif
  guards{end+1} = scoped_setenv ("TOPICSEG_DUMP_FILE", dump);
endfunction

## The folder of the run's own dump file. The sampler replaces that file
## after every sample of every chain, and nobody reads it before the run
## removes it: in memory, those replacements cost nothing, while on a
## journalling disk they add a sizeable share to a small photo's run. A
## TMPDIR that the caller set is the caller's choice.
function folder = scratch_folder ()
  folder = "/dev/shm";
  if (! isempty (getenv ("TMPDIR")) || ! is_shared_folder (folder))
    folder = tempdir ();
  endif
endfunction

## A folder in which every user may create files that only they can
## replace, as in /tmp.
function ok = is_shared_folder (folder)
  [info, err] = stat (folder);
  ok = (err == 0 && S_ISDIR (info.mode)
        && bitand (info.mode, 1023) == 1023);   # rwxrwxrwt, octal 1777
endfunction

function remove_file (file)
  if (isfile (file))
    delete (file);
  endif
endfunction

## The chains of SEEDS sampled at the same time, in one "chains" step on
## the plug-ins' threads: each chain is the zel_sample_images call of its
## seed, bit for bit, and the log holds their lines in chain order. A chain
## that falls back is sampled again once the step is done, so the lines and
## the dump of its second run come after those of every chain.
function chains = sample_chains (A, X, words, opts, seeds)
  [labels, loglik, ~, table, errors] = topicseg_pipeline ( ...
    "chains", seeds, group_inputs (A, X, words, opts, opts.lambda){:});
  chains = cell (1, numel (seeds));
  for c = 1:numel (seeds)
    if (isempty (errors{c}))
      chains{c} = struct ("labels", {labels{c}}, "loglik", loglik{c}, "seed", seeds(c),
                          "table", table{c}, "fallback", false);
    else
      err = struct ("message", ["zel_sample_images: " errors{c}], "identifier", "");
      chains{c} = fallback_chain (A, X, words, opts, seeds(c), err);
    endif
  endfor
endfunction

## A chain whose Gaussian term degenerates is sampled again, with the same
## seed, without it: the sampler cannot go on with a topic of (nearly)
## identical sites, and no scaling of the features helps such a topic. Any
## other failure ERR is rethrown as is.
function chain = fallback_chain (A, X, words, opts, seed, err)
  text = degenerate_topic_text (err);
  warning ("topicseg:gaussian_fallback",
           ["topicseg_segment: chain of seed %d: a topic's Gaussian colour-and-position ", ...
            "term became degenerate, its sites too alike in colour and position (the ", ...
            "sampler: \"%s\"); the chain was sampled again without the Gaussian term ", ...
            "(lambda 0), and is kept only if every chain fell back"], seed, text);
  [labels, loglik, ~, table] = zel_sample_images ( ...
    group_inputs (A, X, words, opts, zeros (size (opts.lambda))){:}, one_each (seed, numel (A)));
  chain = struct ("labels", {labels}, "loglik", loglik, "seed", seed,
                  "table", table, "fallback", true);
endfunction

function cells = one_each (value, J)
  cells = repmat ({value}, 1, J);
endfunction

## The inputs of the group's zel_sample_images call but the seed.
function inputs = group_inputs (A, X, words, opts, lambda)
  J = numel (A);
  if (any (lambda > 0))
    X_in = X;
  else
    X_in = one_each ([], J);
  endif
  if (isempty (words))
    word_inputs = {one_each([], J), one_each(0, J), one_each(0, J)};
  else
    word_inputs = {words.words, one_each(words.V, J), one_each(opts.Eta, J)};
  endif
  inputs = {A, X_in, one_each(opts.alpha, J), opts.schedule, one_each([], J), ...
            one_each([], J), one_each(lambda, J), word_inputs{:}};
endfunction

## With the Gaussian term on, every photo needs a colour or position that
## differs between its sites: a photo of one site has none, and the sampler
## would refuse it in its own words.
function check_observations (X, opts)
  if (! any (opts.lambda > 0))
    return;
  endif
  for j = 1:numel (X)
    if (columns (X{j}) == 0)
      error (["topicseg_segment: photo %d has %d site(s) that do not differ in colour ", ...
              "or position, so the Gaussian term has nothing to fit (the sampler: ", ...
              "\"No observations specified for the parametric term\"). Use smaller ", ...
              "sites (\"site_size\"), a larger photo, or lambda 0 (no Gaussian term)"],
             j, rows (X{j}));
    endif
  endfor
endfunction

## The sampler's text of a degenerate topic's Gaussian; any other failure
## is rethrown as is.
function text = degenerate_topic_text (err)
  text = regexprep (err.message, '^zel_sample_images: ', '');
  if (! strcmp (text, "Determinant of the covariance matrix too small"))
    rethrow (err);
  endif
endfunction

%!shared rgb, truth, accuracy
%! ## Three regions of flat colour with noise: red on the left, green top
%! ## right, blue bottom right.
%! truth = ones (96, 96);
%! truth(1:56, 41:end) = 2;
%! truth(57:end, 41:end) = 3;
%! colours = [0.80 0.20 0.15; 0.25 0.70 0.30; 0.20 0.30 0.85];
%! randn ("state", 7);
%! rgb = reshape (colours(truth(:), :), [96 96 3]);
%! rgb = min (max (rgb + 0.04 * randn (size (rgb)), 0), 1);
%! accuracy = @(labels, truth) mean (topicseg_match_topics (truth, labels)(labels)(:) == truth(:));

## The regions come back with the defaults, told only their number; the
## same options and seed give the same label images twice.
%!test
%! seg = topicseg_segment (rgb, "K", 3, "quiet", true);
%! assert (accuracy (seg.label_image, truth) >= 0.95);
%! assert (size (seg.label_image), [96 96]);
%! assert (all (ismember (seg.label_image(:), 1:3)));
%! N = max (seg.sites(:));
%! assert (size (seg.labels), [N 21]);
%! assert (size (seg.loglik), [1 21]);
%! assert (all (isfinite (seg.loglik)));
%! assert (size (seg.table), [24 3]);
%! assert (sum (seg.table(:)), N);
%! again = topicseg_segment (rgb, "K", 3, "quiet", true);
%! assert (again.label_image, seg.label_image);
%! assert (again.loglik, seg.loglik);

## Grey and RGBA photos of integer classes, and file names; several photos
## of different sizes share one table.
%!test
%! grey = uint8 (255 * (rgb(:, :, 1) * 0.299 + rgb(:, :, 2) * 0.587 + rgb(:, :, 3) * 0.114));
%! rgba = cat (3, uint16 (65535 * rgb), 65535 * ones (96, 96, "uint16"));
%! file = [tempname() ".png"];
%! imwrite (uint8 (255 * rgb(1:64, :, :)), file);
%! unwind_protect
%!   seg = topicseg_segment ({grey, rgba, file}, "K", 3, "quiet", true);
%! unwind_protect_cleanup
%!   delete (file);
%! end_unwind_protect
%! assert (size (seg), [1 3]);
%! assert (size (seg(1).label_image), [96 96]);
%! assert (size (seg(3).label_image), [64 96]);
%! assert (accuracy (seg(2).label_image, truth) >= 0.95);
%! N = arrayfun (@(s) max (s.sites(:)), seg);
%! assert (sum (seg(1).table(:)), sum (N));
%! assert (isequal (seg.table) && isequal (seg.loglik) && isequal (seg.seed));

## A grey photo samples with the Gaussian term on, whatever the seed (its
## constant a and b are left out of the observations).
%!test
%! grey = rgb(:, :, 1) * 0.299 + rgb(:, :, 2) * 0.587 + rgb(:, :, 3) * 0.114;
%! for seed = 1:3
%!   seg = topicseg_segment (grey, "K", 3, "lambda", 0.5, "seed", seed, "quiet", true);
%!   assert (accuracy (seg.label_image, truth) >= 0.95);
%! endfor

## Chains: C chains of seeds seed..seed+C-1; "best" keeps the one whose
## final log-likelihood is highest, and it is that chain's own result. (The
## dictionary is given: a learned one is seeded with seed itself.)
%!test
%! sites = topicseg_sites (rgb);
%! opts = {"K", 4, "sites", sites, "dictionary", topicseg_dictionary(rgb, sites, 8), ...
%!         "schedule", [5 5], "quiet", true};
%! all_chains = topicseg_segment (rgb, opts{:}, "chains", 3, "keep", "all", "seed", 5);
%! assert (size (all_chains), [1 3]);
%! assert ([all_chains.seed], 5:7);
%! final = arrayfun (@(s) s.loglik(end), all_chains);
%! assert (numel (unique (final)), 3);
%! [~, c] = max (final);
%! assert (topicseg_segment (rgb, opts{:}, "chains", 3, "seed", 5), all_chains(c));
%! assert (topicseg_segment (rgb, opts{:}, "chains", 1, "seed", 5 + c - 1),
%!         all_chains(c));
%! ## Several photos: one column of chains each.
%! two = topicseg_segment ({rgb, rgb}, opts{[1 2 5:end]}, "chains", 2, "keep", "all");
%! assert (size (two), [2 2]);
%! assert ([two(1, :).seed], [1 2]);

## The photos of a group are prepared together; their sites are those of
## each photo alone, and the threads change nothing.
%!test
%! photos = {rgb, rgb(1:60, 20:end, 2), rgb(end:-1:1, :, :)};
%! opts = {"K", 3, "schedule", [3 2], "chains", 1, "quiet", true, "V", 6};
%! saved = getenv ("TOPICSEG_THREADS");
%! unwind_protect
%!   setenv ("TOPICSEG_THREADS", "1");
%!   one = topicseg_segment (photos, opts{:});
%!   for threads = {"2", "16"}
%!     setenv ("TOPICSEG_THREADS", threads{1});
%!     assert (topicseg_segment (photos, opts{:}), one);
%!   endfor
%! unwind_protect_cleanup
%!   setenv ("TOPICSEG_THREADS", saved);
%! end_unwind_protect
%! for j = 1:3
%!   assert (one(j).sites, topicseg_sites (photos{j}));
%! endfor
%! given = topicseg_segment (photos, opts{:}, "sites", {one.sites});
%! assert (given, one);

## A dictionary learned in the run is the one topicseg_dictionary learns
## from the same sites and seed; the choices are taken in any case.
%!test
%! sites = topicseg_sites (rgb);
%! quick = {"K", 3, "sites", sites, "schedule", [3 2], "chains", 1, "quiet", true, "seed", 4};
%! learned = topicseg_segment (rgb, quick{:}, "V", 6, "sample", "LAST");
%! dict = topicseg_dictionary (rgb, sites, 6, "seed", 4);
%! assert (learned, topicseg_segment (rgb, quick{:}, "dictionary", dict, "sample", "last"));
%! assert (topicseg_segment (rgb, quick{[1 2 5:end]}, "sites", "SLIC", "V", 0).sites, sites);

## "last" paints each site's label of the last sample, "mode" its most
## frequent one (the lower on a tie).
%!test
%! opts = {"K", 4, "schedule", [0 1 1 1], "chains", 1, "quiet", true};
%! last = topicseg_segment (rgb, opts{:}, "sample", "last");
%! assert (last.label_image, last.labels(:, end)(last.sites));
%! most = topicseg_segment (rgb, opts{:}, "sample", "mode");
%! assert (most.labels, last.labels);
%! [~, expected] = max (histc (most.labels', 1:4), [], 1);
%! assert (most.label_image, expected(most.sites));

## Regions: numbered 1..R by their first pixel down the columns, each
## connected, of one topic and, with merging, big enough. Without merging
## each region lies within one topic of the label image; with it, the small
## pieces take their neighbours' topics, and a count of pixels asks what the
## same fraction of the photo asks.
%!test
%! opts = {"K", 4, "schedule", [2 1], "chains", 1, "V", 0, "quiet", true, "site_size", 4};
%! rand ("state", 3);
%! noisy = min (max (rgb + 0.3 * (rand (size (rgb)) - 0.5), 0), 1);
%! kept = topicseg_segment (noisy, opts{:}, "min_region", 0, "merge_colour", 0);
%! merged = topicseg_segment (noisy, opts{:}, "merge_colour", 0);
%! assert (kept.label_image, merged.label_image);
%! R = numel (kept.region_topics);
%! assert (size (kept.region_topics), [R 1]);
%! [~, first] = unique (kept.regions(:), "first");
%! assert (issorted (first) && isequal (unique (kept.regions(:))', 1:R));
%! assert (kept.region_topics(kept.regions), kept.label_image);
%! assert (numel (merged.region_topics) < R);
%! smallest = ceil (topicseg_recipe ().min_region * 96 * 96);
%! assert (all (accumarray (merged.regions(:), 1) >= smallest));
%! big = accumarray (kept.regions(:), 1)(kept.regions) >= smallest;
%! assert (merged.region_topics(merged.regions)(big), kept.label_image(big));
%! assert (topicseg_segment (noisy, opts{:}, "min_region", smallest,
%!                           "merge_colour", 0).regions, merged.regions);

## With "boundaries": the boundary and the uncertainty are the samples'
## fractions worked out here from sites and labels, the hierarchy nests and
## is numbered down the columns, and the rest is what comes without.
%!test
%! opts = {"K", 3, "schedule", [3 1 1 1 1], "chains", 1, "V", 0, "quiet", true, ...
%!         "site_size", 6};
%! rand ("state", 5);
%! noisy = min (max (rgb + 0.3 * (rand (size (rgb)) - 0.5), 0), 1);
%! plain = topicseg_segment (noisy, opts{:});
%! seg = topicseg_segment (noisy, opts{:}, "boundaries", true, "levels", [0 0.2 0.5 1]);
%! assert (! isfield (plain, "boundary"));
%! assert (rmfield (seg, {"boundary", "uncertainty", "hierarchy"}), plain);
%! [sites, labels] = deal (seg.sites, seg.labels);
%! apart = @(x, y) mean (labels(x, :) != labels(y, :), 2);
%! expected = zeros (size (sites));
%! for step = {[1 0], [0 1]}
%!   [dr, dc] = deal (step{1}(1), step{1}(2));
%!   here = sites(1:end-dr, 1:end-dc);
%!   there = sites(1+dr:end, 1+dc:end);
%!   fraction = reshape (apart (here(:), there(:)), size (here)) .* (here != there);
%!   expected(1:end-dr, 1:end-dc) = max (expected(1:end-dr, 1:end-dc), fraction);
%! endfor
%! assert (seg.boundary, expected);
%! counts = zeros (rows (labels), 3);
%! for k = 1:3
%!   counts(:, k) = sum (labels == k, 2);
%! endfor
%! assert (seg.uncertainty, 1 - max (counts, [], 2)(sites) / columns (labels));
%! assert (size (seg.hierarchy), [size(sites) 4]);
%! R = arrayfun (@(l) numel (unique (seg.hierarchy(:, :, l))), 1:4);
%! assert (issorted (fliplr (R)) && R(end) == 1);
%! for l = 1:4
%!   level = seg.hierarchy(:, :, l);
%!   [~, first] = unique (level(:), "first");
%!   assert (issorted (first) && isequal (unique (level(:))', 1:R(l)));
%! endfor
%! default = topicseg_segment (noisy, opts{:}, "boundaries", true);
%! assert (size (default.hierarchy, 3), 9);
%! one = topicseg_segment (noisy, opts{:}, "boundaries", true, "levels", 0.5);
%! assert (one.hierarchy, default.hierarchy(:, :, 5));
%!error <failed validation of BOUNDARIES> topicseg_segment (rgb, "boundaries", "yes")
%!error <levels must be a number or a non-empty vector of rising numbers, each from 0 to 1> topicseg_segment (rgb, "levels", [0.5 0.2])
%!error <levels must be a number> topicseg_segment (rgb, "levels", 1.5)
%!error <levels must be a number> topicseg_segment (rgb, "levels", [])

## Given site maps, a given dictionary, patches, or no words at all.
%!test
%! sites = topicseg_sites (rgb, "method", "patches", "size", 8);
%! dict = topicseg_dictionary (rgb, sites, 5);
%! seg = topicseg_segment (rgb, "K", 3, "sites", sites, "dictionary", dict, "quiet", true);
%! assert (seg.sites, sites);
%! assert (size (seg.table), [5 3]);
%! assert (accuracy (seg.label_image, truth) >= 0.95);
%! seg = topicseg_segment (rgb, "K", 3, "sites", "patches", "site_size", 8, "V", 0,
%!                         "quiet", true);
%! assert (seg.sites, sites);
%! assert (size (seg.table), [0 3]);

## A photo of fewer sites than the recipe's words learns one word per site,
## as if "V" were its number of sites, and says so; photos together count
## their sites together, and a dictionary given is used as it is.
%!test
%! small = rgb(1:40, 1:40, :);
%! V = topicseg_recipe ().V;
%! lastwarn ("");
%! seg = topicseg_segment (small, "K", 3, "quiet", true);
%! [text, id] = lastwarn ();
%! N = max (seg.sites(:));
%! assert (id, "topicseg:few_sites");
%! assert (text, sprintf (["topicseg_segment: %d sites cannot give %d visual words: the ", ...
%!                         "dictionary learned over them has %d words, one per site ", ...
%!                         "(as with \"V\", %d)"], N, V, N, N));
%! assert (size (seg.table), [N 3]);
%! assert (seg, topicseg_segment (small, "K", 3, "V", N, "quiet", true));
%! warning ("off", "topicseg:few_sites", "local");
%! quick = {"K", 3, "schedule", [3 2], "chains", 1, "quiet", true};
%! pair = topicseg_segment ({small, flipud(small)}, quick{:}, "V", 2 * N + 1);
%! assert (pair, topicseg_segment ({small, flipud(small)}, quick{:}, "V", 2 * N));
%! lastwarn ("");
%! dict = topicseg_dictionary (rgb, topicseg_sites (rgb), V);
%! given = topicseg_segment (small, quick{:}, "dictionary", dict);
%! assert (size (given.table), [V 3]);
%! assert (lastwarn (), "");

## The run's dump file is its own and goes when the run ends; a dump file
## asked for stays, holding the last sample; the caller's environment is
## given back, also when the run fails.
%!test
%! saved = {getenv("TOPICSEG_LOG"), getenv("TOPICSEG_DUMP_FILE"), getenv("TMPDIR")};
%! ## A folder of its own: other runs on the machine come and go in /tmp.
%! own_tmp = tempname ();
%! mkdir (own_tmp);
%! dump = [tempname() ".dat"];
%! unwind_protect
%!   setenv ("TOPICSEG_LOG", "");
%!   setenv ("TOPICSEG_DUMP_FILE", "");
%!   setenv ("TMPDIR", own_tmp);
%!   topicseg_segment (rgb, "K", 3, "schedule", [1 1], "quiet", true, "chains", 1);
%!   setenv ("TMPDIR", saved{3});
%!   assert (numel (dir (fullfile (own_tmp, "*_topicseg.dat"))), 0);
%!   assert (getenv ("TOPICSEG_LOG"), "");
%!   assert (getenv ("TOPICSEG_DUMP_FILE"), "");
%!   topicseg_segment (rgb, "K", 3, "schedule", [1 1 1], "quiet", true, "dump_file", dump);
%!   assert (str2double (strsplit (fileread (dump), "\n"){1}), 3);
%!   setenv ("TOPICSEG_LOG", "caller.log");
%!   setenv ("TOPICSEG_DUMP_FILE", dump);
%!   fail ('topicseg_segment (rgb, "K", 3, "quiet", true, "dump_file", fullfile (dump, "x"))',
%!         "Unable to open tmp files to save the sampler state");
%!   assert (getenv ("TOPICSEG_LOG"), "caller.log");
%!   assert (getenv ("TOPICSEG_DUMP_FILE"), dump);
%! unwind_protect_cleanup
%!   setenv ("TOPICSEG_LOG", saved{1});
%!   setenv ("TOPICSEG_DUMP_FILE", saved{2});
%!   setenv ("TMPDIR", saved{3});
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (own_tmp, "s");
%!   if (isfile (dump))
%!     delete (dump);
%!   endif
%! end_unwind_protect

## Each call takes its defaults afresh: an option given to one call is not
## the next call's, and the dump file that the caller names in
## TOPICSEG_DUMP_FILE after a first run is the next run's.
%!test
%! saved = getenv ("TOPICSEG_DUMP_FILE");
%! dump = [tempname() ".dat"];
%! quick = {"schedule", [1 1], "V", 0, "quiet", true, "chains", 1};
%! unwind_protect
%!   setenv ("TOPICSEG_DUMP_FILE", "");
%!   assert (columns (topicseg_segment (rgb, quick{:}, "K", 3).table), 3);
%!   setenv ("TOPICSEG_DUMP_FILE", dump);
%!   assert (columns (topicseg_segment (rgb, quick{:}).table), 4);
%!   assert (str2double (strsplit (fileread (dump), "\n"){1}), 2);
%! unwind_protect_cleanup
%!   setenv ("TOPICSEG_DUMP_FILE", saved);
%!   if (isfile (dump))
%!     delete (dump);
%!   endif
%! end_unwind_protect

## Every option is checked, and the message names it and says what it must be.
%!error <failed validation of K. K must be a whole number of at least 2> topicseg_segment (rgb, "K", 1)
%!error <failed validation of SCHEDULE. schedule must be a non-empty vector of whole numbers> topicseg_segment (rgb, "schedule", [])
%!error <failed validation of SAMPLE. sample must be one of "mode", "last"> topicseg_segment (rgb, "sample", "first")
## Regions alike in colour join after the small ones merged: 0 joins none,
## a larger distance only joins more (each region lies within one of the
## coarser), and one beyond every colour difference leaves one region.
%!test
%! opts = {"K", 4, "schedule", [2 1], "chains", 1, "V", 0, "quiet", true, "site_size", 4};
%! rand ("state", 3);
%! noisy = min (max (rgb + 0.3 * (rand (size (rgb)) - 0.5), 0), 1);
%! segs = cellfun (@(d) topicseg_segment (noisy, opts{:}, "merge_colour", d),
%!                 {0, 6, 30, 1000});
%! counts = arrayfun (@(s) numel (s.region_topics), segs);
%! assert (counts(end), 1);
%! assert (issorted (fliplr (counts)) && counts(1) > counts(3));
%! for k = 1:3
%!   assert (segs(k + 1).label_image, segs(1).label_image);
%!   pairs = unique ([segs(k).regions(:), segs(k + 1).regions(:)], "rows");
%!   assert (rows (pairs), counts(k));
%! endfor

%!error <failed validation of LAMBDA. lambda must be a number or a vector of numbers, each from 0 to 1> topicseg_segment (rgb, "lambda", 2)
%!error <failed validation of ALPHA. alpha must be a number or a vector of numbers> topicseg_segment (rgb, "alpha", 0)
%!error <failed validation of ETA. Eta must be a number from> topicseg_segment (rgb, "Eta", 0)
%!error <failed validation of V. V must be 0 \(no visual words\) or a whole number of at least 2> topicseg_segment (rgb, "V", 1)
%!error <failed validation of DICTIONARY. dictionary: DICT must be a dictionary of topicseg_dictionary> topicseg_segment (rgb, "dictionary", struct ("V", 3))
%!error <failed validation of SITES. sites must be one of "slic", "patches"> topicseg_segment (rgb, "sites", "grid")
%!error <failed validation of SITES. sites must be "slic", "patches", a site map> topicseg_segment (rgb, "sites", true)
%!error <failed validation of SITE_SIZE. site_size must be a whole number of at least 1> topicseg_segment (rgb, "site_size", 0)
%!error <failed validation of NEIGHBOURS. neighbours must be a whole number of at least 1> topicseg_segment (rgb, "neighbours", 0)
%!error <failed validation of SCALE_NEIGHBOUR. scale_neighbour must be a whole number> topicseg_segment (rgb, "scale_neighbour", -1)
%!error <failed validation of SEED. seed must be a whole number of at least 0> topicseg_segment (rgb, "seed", 1.5)
%!error <failed validation of CHAINS. chains must be a whole number of at least 1> topicseg_segment (rgb, "chains", 0)
%!error <failed validation of KEEP. keep must be one of "best", "all"> topicseg_segment (rgb, "keep", "worst")
%!error <failed validation of QUIET. quiet must be true or false> topicseg_segment (rgb, "quiet", "yes")
%!error <failed validation of DUMP_FILE. dump_file must be a character string> topicseg_segment (rgb, "dump_file", 3)
%!error <failed validation of MIN_REGION. min_region must be a fraction of the photo's pixels \(at least 0, below 1\) or a whole number of pixels> topicseg_segment (rgb, "min_region", 2.5)
%!error <failed validation of MIN_REGION. min_region must be a fraction> topicseg_segment (rgb, "min_region", -0.1)
%!error <failed validation of MIN_REGION. min_region must be a fraction> topicseg_segment (rgb, "min_region", "5")
%!error <failed validation of MERGE_COLOUR. merge_colour must be a number from 0 to Inf> topicseg_segment (rgb, "merge_colour", -1)
%!error <failed validation of MERGE_COLOUR. merge_colour must be a number> topicseg_segment (rgb, "merge_colour", "6")
%!error <topicseg_segment: lambda must be one value or K = 4 values, not 2> topicseg_segment (rgb, "lambda", [0.1 0.2])
%!error <topicseg_segment: alpha must be one value or K = 3 values, not 2> topicseg_segment (rgb, "K", 3, "alpha", [1 2])
%!error <topicseg_segment: scale_neighbour \(9\) must not exceed neighbours \(5\)> topicseg_segment (rgb, "neighbours", 5, "scale_neighbour", 9)
%!error <topicseg_segment: 1 photos but 2 site map> topicseg_segment (rgb, "sites", {ones(96), ones(96)})
%!error <topicseg_segment: the site map must be 96-by-96> topicseg_segment (rgb, "sites", ones (5))
%!error <topicseg_segment: give at least one photo> topicseg_segment ({})
%!error <topicseg_segment: .*COLOUR.* is not a valid parameter> topicseg_segment (rgb, "colour", 1)

## A topic of the hundreds of grey 2-pixel patches of a nearly flat photo
## (its red corner keeps the colour in the observations) gets a Gaussian
## too flat to use: that chain is sampled again with lambda 0, bit for bit
## the chain of lambda 0, with a warning. Seeds 1 and 2 fall back, seed 3
## does not, and a fallen-back chain is kept only if every chain fell back.
%!test
%! flat = 0.5 * ones (48, 48, 3);
%! flat(1:2, 1:2, :) = repmat (reshape ([0.9 0.2 0.2], 1, 1, 3), 2, 2);
%! common = {"K", 4, "V", 0, "quiet", true, "sites", "patches", "site_size", 2};
%! lastwarn ("");
%! seg = topicseg_segment (flat, common{:}, "chains", 1);
%! [text, id] = lastwarn ();
%! assert (id, "topicseg:gaussian_fallback");
%! for part = {"chain of seed 1", "Gaussian colour-and-position term became degenerate", ...
%!             "(the sampler: \"Determinant of the covariance matrix too small\")", ...
%!             "without the Gaussian term (lambda 0)"}
%!   assert (! isempty (strfind (text, part{1})), text);
%! endfor
%! assert (seg, topicseg_segment (flat, common{:}, "chains", 1, "lambda", 0));
%! assert (numel (unique (seg.label_image)) > 1);
%! warning ("off", "topicseg:gaussian_fallback", "local");
%! assert (topicseg_segment (flat, common{:}, "chains", 3).seed, 3);
%! assert (any (topicseg_segment (flat, common{:}, "chains", 2).seed == [1 2]));
%! all_chains = topicseg_segment (flat, common{:}, "chains", 3, "keep", "all");
%! assert ([all_chains.seed], [1 2 3]);

## The chains sampled together fall back one by one: of seeds 9, 10 and 11
## of the nearly flat photo only 10 does, and each chain is the one of its
## seed alone.
%!test
%! flat = 0.5 * ones (48, 48, 3);
%! flat(1:2, 1:2, :) = repmat (reshape ([0.9 0.2 0.2], 1, 1, 3), 2, 2);
%! common = {"K", 4, "V", 0, "quiet", true, "sites", "patches", "site_size", 2};
%! lastwarn ("");
%! all_chains = topicseg_segment (flat, common{:}, "seed", 9, "chains", 3, "keep", "all");
%! assert (! isempty (strfind (lastwarn (), "chain of seed 10:")));
%! warning ("off", "topicseg:gaussian_fallback", "local");
%! for c = 1:3
%!   assert (all_chains(c), topicseg_segment (flat, common{:}, "seed", 8 + c, "chains", 1));
%! endfor
%! assert (all_chains(2), topicseg_segment (flat, common{:}, "seed", 10, "chains", 1,
%!                                          "lambda", 0));

## Flat, one-colour and smooth photos segment with the Gaussian term on.
%!test
%! ramp = repmat (linspace (0, 1, 48), 48, 1);
%! photos = {0.5 * ones(48, 48, 3), 0.3 * ones(48, 48), ...
%!           repmat(reshape([0.9 0.1 0.1], 1, 1, 3), 48, 48), repmat(ramp, 1, 1, 3), ramp.'};
%! for p = 1:numel (photos)
%!   for sites = {{"sites", "patches", "site_size", 2}, {}}
%!     lastwarn ("");
%!     seg = topicseg_segment (photos{p}, "K", 4, "V", 0, "chains", 1, "quiet", true,
%!                             sites{1}{:});
%!     [~, id] = lastwarn ();
%!     assert (isempty (id), "photo %d: %s", p, id);
%!     assert (size (seg.label_image), [48 48]);
%!     assert (all (seg.label_image(:) >= 1 & seg.label_image(:) <= 4));
%!   endfor
%! endfor

## A sampler failure says what happened and which option to change, with
## the sampler's text inside: a photo of one site gives the Gaussian term
## nothing to fit, and is named. Without the Gaussian term it segments.
%!test
%! cases = {
%!   {rand(24, 24, 3), 0.5 * ones(12, 12, 3)}, {"site_size", 12}, ...
%!   {"photo 2 has 1 site(s) that do not differ in colour or position", ...
%!    "(the sampler: \"No observations specified for the parametric term\")", ...
%!    "\"site_size\"", "lambda 0"}};
%! for c = 1:rows (cases)
%!   [imgs, options, texts] = cases{c, :};
%!   common = {"K", 4, "V", 0, "chains", 1, "quiet", true, options{:}};
%!   try
%!     topicseg_segment (imgs, common{:});
%!     error ("case %d: no error", c);
%!   catch err
%!     for t = 1:numel (texts)
%!       assert (! isempty (strfind (err.message, texts{t})), "case %d: %s", c, err.message);
%!     endfor
%!   end_try_catch
%!   topicseg_segment (imgs, common{:}, "lambda", 0);
%! endfor

## A floating-point photo outside [0, 1], or with NaN or Inf, is refused by
## its place in the list and the range found, not clipped.
%!error <topicseg_segment: a floating-point photo must hold values from 0 to 1, and photo 2 holds values from 0 to 1.5> topicseg_segment ({rgb, [0 1.5; 0.2 0.3]})
%!error <topicseg_segment: a floating-point photo must hold values from 0 to 1, and photo 1 holds values from -0.25 to 0.5> topicseg_segment ({[-0.25 0.5; 0 0]})
%!error <topicseg_segment: a photo must hold finite values, and photo 2 holds NaN or Inf> topicseg_segment ({rgb, [0 Inf; 0 0]})
%!error <topicseg_segment: a photo must hold finite values, and photo 2 holds NaN or Inf> topicseg_segment ({rgb, [0 Inf; 0 0], [0 NaN; 0 0]})
%!error <topicseg_segment: a floating-point photo must hold values from 0 to 1, and photo 1 holds values from 0 to 255> topicseg_segment (single ([0 255; 0 0]))
