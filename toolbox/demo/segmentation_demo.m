function result = segmentation_demo (varargin)
  ## SEGMENTATION_DEMO  Segment several photos together into topics and draw the result
  ##
  ##   segmentation_demo ()
  ##   segmentation_demo (NAME, VALUE, ...)
  ##   RESULT = segmentation_demo (...)
  ##
  ##   Shrinks each photo to a longest side of 320 pixels, splits it into
  ##   sites (topicseg_sites), learns one visual-word dictionary over all
  ##   photos (topicseg_dictionary) and segments them together with
  ##   topicseg_segment, so that the photos share one word-by-topic table and
  ##   one topic means the same in all of them. It writes one picture per
  ##   photo (the photo beside its topics, topicseg_overlay), a plot of the
  ##   log-likelihood after each sample and a picture of the word-by-topic
  ##   counts, and prints a summary: the sites per photo, the words used, the
  ##   time of each step, the final log-likelihood, the seeds and the paths
  ##   of the pictures. The sampler dumps its state to sampler_state.dat in
  ##   the output folder.
  ##
  ##   With no options it segments the three photos in the repository's data/
  ##   folder (coffee.png, chelsea.png, tulips.png) into demo/out/.
  ##
  ##   Options (NAME, VALUE pairs; the sampling defaults are topicseg_segment's):
  ##     "photos"       file name or cell array of file names: your own photos
  ##                    (any format imread reads; grey or RGB). Default: the
  ##                    three photos of data/.
  ##     "out"          folder for the pictures, created if missing. Default:
  ##                    demo/out/ under the repository.
  ##     "sites"        "slic" (default): SLIC superpixels;
  ##                    "patches": a grid of square patches.
  ##     "region_size"  SLIC superpixel size in pixels (default 12).
  ##     "patch"        side of a square patch in pixels (default 8).
  ##     "longest"      photos larger than this are shrunk to this longest
  ##                    side in pixels (default 320); smaller ones are kept.
  ##     "K"            number of topics (default 4).
  ##     "schedule"     sweep schedule: element s is the number of Gibbs
  ##                    sweeps before sample s is taken (default 50 sweeps,
  ##                    then 20 samples of 5 sweeps each).
  ##     "V"            dictionary size, visual words (default 24).
  ##     "lambda"       weight of the Gaussian colour-and-position term
  ##                    against the affinity term, in [0, 1], one value or K
  ##                    (default 0.1).
  ##     "Eta"          pseudo-count of the word-by-topic table (default 0.5).
  ##     "neighbours"   nearest sites each site is tied to (default 10).
  ##     "scale_k"      neighbour whose distance sets a site's local scale in
  ##                    neighbour_affinity (default 7).
  ##     "chains"       independent chains, the best kept (default 3).
  ##     "seed"         seed of the run (default 1): the dictionary is seeded
  ##                    with it and chain c with SEED + c - 1, so the same
  ##                    options give the same labels and pictures.
  ##     "quiet"        true: nothing on the terminal, neither the plug-ins'
  ##                    log lines nor the summary (default false).
  ##
  ##   RESULT is a struct with the per-photo sites (site_maps, n_sites),
  ##   observations X, words, labels (N-by-S samples), topic_maps (the topic
  ##   of every pixel), and the run's loglik, seeds (the kept chain's seed),
  ##   table (V-by-K, after the last sample), word_counts (of the last
  ##   sample), files and timings.
  ##
  ##   The plug-ins must be on the path (the demo adds build/mex of the
  ##   repository when they are not), and so must the topicseg_* functions
  ##   (toolbox/, added likewise). Needs the image package.
  ##
  ##   Examples:
  ##     segmentation_demo ()
  ##     segmentation_demo ("photos", "~/holiday.jpg", "K", 3, "out", "/tmp/seg")
  ##     segmentation_demo ("sites", "patches", "schedule", [40 10 10 10])
  ##
  ##   See also: topicseg_segment, topicseg_overlay, topicseg_dictionary.

  repo_root = fileparts (fileparts (fileparts (mfilename ("fullpath"))));
  load_dependencies (repo_root);
  opts = demo_options (repo_root, varargin{:});
  created = make_folder (opts.out);
  ## A run that fails leaves no folder of its own making behind, with the
  ## pictures and the dump file it may hold.
  try
    result = run_demo (opts);
  catch err
    if (created)
      confirm_recursive_rmdir (false, "local");
      rmdir (opts.out, "s");
    endif
    rethrow (err);
  end_try_catch
  if (! opts.quiet)
    demo_print_summary (result);
  endif
  if (nargout == 0)
    clear result;
  endif
endfunction

function result = run_demo (opts)

  timings = struct ("step", {}, "seconds", {});
  time_step = @(name, seconds) struct ("step", name, "seconds", seconds);

  t = tic ();
  photos = struct ("name", {}, "rgb", {});
  for j = 1:numel (opts.photos)
    [~, name] = fileparts (opts.photos{j});
    photos(j) = struct ("name", name, "rgb", demo_prepare_photo (opts.photos{j}, opts.longest));
  endfor
  imgs = {photos.rgb};
  timings(end+1) = time_step ("load and scale", toc (t));

  t = tic ();
  if (strcmp (opts.sites, "slic"))
    site_size = opts.region_size;
  else
    site_size = opts.patch;
  endif
  site_maps = cellfun (@(img) topicseg_sites (img, "method", opts.sites, "size", site_size),
                       imgs, "uniformoutput", false);
  X = cellfun (@topicseg_features, imgs, site_maps, "uniformoutput", false);
  timings(end+1) = time_step (sprintf ("sites (%s) and features", opts.sites), toc (t));

  t = tic ();
  dict = topicseg_dictionary (imgs, site_maps, opts.V, "seed", opts.seed);
  words = cellfun (@(img, sites) topicseg_words (img, sites, dict), imgs, site_maps,
                   "uniformoutput", false);
  timings(end+1) = time_step ("dictionary and words", toc (t));

  t = tic ();
  seg = topicseg_segment (imgs, "sites", site_maps, "dictionary", dict, "K", opts.K,
                          "schedule", opts.schedule, "lambda", opts.lambda,
                          "Eta", opts.Eta, "neighbours", opts.neighbours,
                          "scale_neighbour", opts.scale_k, "seed", opts.seed,
                          "chains", opts.chains, "quiet", opts.quiet,
                          "dump_file", fullfile (opts.out, "sampler_state.dat"));
  timings(end+1) = time_step ("sampling", toc (t));

  t = tic ();
  J = numel (photos);
  word_counts = cell (1, J);
  for j = 1:J
    word_counts{j} = topic_word_counts (words{j}, seg(j).labels(:, end), opts.V, opts.K);
  endfor
  run = struct ("topic_maps", {{seg.label_image}}, "loglik", seg(1).loglik,
                "word_counts", {word_counts});
  files = demo_write_pictures (photos, run, opts);
  timings(end+1) = time_step ("pictures", toc (t));

  result = struct ("photos", {{photos.name}}, "site_maps", {site_maps},
                   "n_sites", {cellfun(@(m) max (m(:)), site_maps, "uniformoutput", false)},
                   "X", {X}, "words", {words}, "labels", {{seg.labels}},
                   "topic_maps", {{seg.label_image}}, "loglik", seg(1).loglik,
                   "seeds", seg(1).seed, "table", seg(1).table,
                   "word_counts", {word_counts}, "files", {files},
                   "timings", timings, "options", opts);
endfunction

## True when the folder was made here.
function created = make_folder (folder)
  created = ! isfolder (folder);
  if (created)
    [ok, message] = mkdir (folder);
    if (! ok)
      error ("segmentation_demo: cannot create the output folder %s: %s", folder, message);
    endif
  endif
endfunction

function load_dependencies (repo_root)
  pkg load image;
  if (exist ("topicseg_segment") != 2)
    addpath (fullfile (repo_root, "toolbox"));
  endif
  if (exist ("zel_sample_images") != 3)
    mex_dir = fullfile (repo_root, "build", "mex");
    if (isfolder (mex_dir))
      addpath (mex_dir);
    endif
  endif
  needed = {"zel_sample_images", "neighbour_affinity", "topic_word_counts"};
  for i = 1:numel (needed)
    if (exist (needed{i}) != 3)
      error ("segmentation_demo: the plug-in %s is not on the path; build it (scripts/build.sh) and addpath build/mex",
             needed{i});
    endif
  endfor
endfunction
