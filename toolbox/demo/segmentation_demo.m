function result = segmentation_demo (varargin)
  ## SEGMENTATION_DEMO  Segment several photos together into topics and draw the result
  ##
  ##   segmentation_demo ()
  ##   segmentation_demo (NAME, VALUE, ...)
  ##   RESULT = segmentation_demo (...)
  ##
  ##   Splits each photo into sites (superpixels or square patches), describes
  ##   every site by its mean colour and position and by one visual word of a
  ##   dense-SIFT dictionary learned over all photos, ties each site to its
  ##   nearest sites in feature space, and samples the topic of every site of
  ##   all photos in one zel_sample_images call, so that the photos share one
  ##   word-by-topic table. It writes one picture per photo (the photo beside
  ##   its topics), a plot of the log-likelihood after each sample and a
  ##   picture of the word-by-topic counts, and prints a summary: the sites per
  ##   photo, the words used, the time of each step, the final log-likelihood,
  ##   the seeds and the paths of the pictures.
  ##
  ##   With no options it segments the three photos in the repository's data/
  ##   folder (coffee.png, chelsea.png, tulips.png) into demo/out/.
  ##
  ##   Options (NAME, VALUE pairs):
  ##     "photos"       file name or cell array of file names: your own photos
  ##                    (any format imread reads; grey or RGB). Default: the
  ##                    three photos of data/.
  ##     "out"          folder for the pictures, created if missing. Default:
  ##                    demo/out/ under the repository.
  ##     "sites"        "slic" (default): SLIC superpixels of the Lab photo;
  ##                    "patches": a grid of square patches.
  ##     "region_size"  SLIC superpixel size in pixels (default 12).
  ##     "regulariser"  SLIC regulariser (default 100); much lower values let
  ##                    superpixels follow texture such as wood grain.
  ##     "min_region"   SLIC smallest superpixel, in pixels (default 64).
  ##     "patch"        side of a square patch in pixels (default 8).
  ##     "longest"      photos larger than this are shrunk to this longest
  ##                    side in pixels (default 320); smaller ones are kept.
  ##     "K"            number of topics (default 4).
  ##     "schedule"     sweep schedule: element s is the number of Gibbs
  ##                    sweeps before sample s is taken (default 30 samples of 10
  ##                    sweeps each, repmat (10, 1, 30)).
  ##     "V"            dictionary size, visual words (default 50).
  ##     "lambda"       weight of the Gaussian colour-and-position term
  ##                    against the affinity term, in [0, 1], one value or K
  ##                    (default 0.1).
  ##     "Eta"          pseudo-count of the word-by-topic table (default 0.5).
  ##     "neighbours"   nearest sites each site is tied to (default 10).
  ##     "scale_k"      neighbour whose distance sets a site's local scale in
  ##                    neighbour_affinity (default 7).
  ##     "seed"         seed of the run (default 1): the dictionary is seeded
  ##                    with it and photo j's sampler with SEED + j - 1, so the
  ##                    same options give the same labels and pictures.
  ##
  ##   RESULT is a struct with the per-photo sites (site_maps, n_sites),
  ##   observations X, words, labels (N-by-S samples), topic_maps (the topic
  ##   of every pixel after the last sample), and the run's loglik, seeds,
  ##   table (V-by-K), word_counts, files and timings.
  ##
  ##   The plug-ins neighbour_affinity, zel_sample_images and
  ##   topic_word_counts must be on the path (the demo adds build/mex of the
  ##   repository when they are not). Needs the image package and VLFeat.
  ##
  ##   Examples:
  ##     segmentation_demo ()
  ##     segmentation_demo ("photos", "~/holiday.jpg", "K", 3, "out", "/tmp/seg")
  ##     segmentation_demo ("sites", "patches", "schedule", [40 10 10 10])
  ##
  ##   See also: zel_sample_images, neighbour_affinity, topic_word_counts.

  repo_root = fileparts (fileparts (fileparts (mfilename ("fullpath"))));
  opts = demo_options (repo_root, varargin{:});
  load_dependencies (repo_root);

  timings = struct ("step", {}, "seconds", {});
  time_step = @(name, seconds) struct ("step", name, "seconds", seconds);

  t = tic ();
  photos = struct ("name", {}, "rgb", {}, "lab", {});
  for j = 1:numel (opts.photos)
    [~, name] = fileparts (opts.photos{j});
    [rgb, lab] = demo_prepare_photo (opts.photos{j}, opts.longest);
    photos(j) = struct ("name", name, "rgb", rgb, "lab", lab);
  endfor
  timings(end+1) = time_step ("load, scale, Lab", toc (t));
  J = numel (photos);

  t = tic ();
  site_maps = n_sites = X = cell (1, J);
  for j = 1:J
    [site_maps{j}, n_sites{j}] = demo_sites (photos(j).lab, opts);
    X{j} = demo_site_features (photos(j).lab, site_maps{j}, n_sites{j});
  endfor
  timings(end+1) = time_step (sprintf ("sites (%s) and features", opts.sites), toc (t));

  t = tic ();
  A = cell (1, J);
  for j = 1:J
    A{j} = demo_knn_affinity (X{j}, opts.neighbours, opts.scale_k);
  endfor
  timings(end+1) = time_step ("affinities", toc (t));

  t = tic ();
  pixels = descriptors = cell (1, J);
  for j = 1:J
    [pixels{j}, descriptors{j}] = demo_dense_sift (photos(j).rgb);
  endfor
  timings(end+1) = time_step ("dense SIFT", toc (t));

  t = tic ();
  centres = demo_learn_dictionary ([descriptors{:}], opts.V, opts.seed);
  words = cell (1, J);
  for j = 1:J
    words{j} = demo_site_words (pixels{j}, descriptors{j}, centres, site_maps{j}, n_sites{j});
  endfor
  timings(end+1) = time_step ("dictionary and words", toc (t));

  t = tic ();
  [labels, loglik, seeds, table] = demo_sample_topics (A, X, words, opts);
  timings(end+1) = time_step ("sampling", toc (t));

  t = tic ();
  topic_maps = word_counts = cell (1, J);
  for j = 1:J
    last = labels{j}(:, end);
    topic_maps{j} = last(site_maps{j});
    word_counts{j} = topic_word_counts (words{j}, last, opts.V, opts.K);
  endfor
  run = struct ("topic_maps", {topic_maps}, "loglik", loglik,
                "word_counts", {word_counts});
  files = demo_write_pictures (photos, run, opts);
  timings(end+1) = time_step ("pictures", toc (t));

  result = struct ("photos", {{photos.name}}, "site_maps", {site_maps},
                   "n_sites", {n_sites}, "X", {X}, "words", {words},
                   "labels", {labels}, "topic_maps", {topic_maps},
                   "loglik", loglik, "seeds", seeds, "table", table,
                   "word_counts", {word_counts}, "files", {files},
                   "timings", timings, "options", opts);
  demo_print_summary (result);
  if (nargout == 0)
    clear result;
  endif
endfunction

function load_dependencies (repo_root)
  pkg load image;
  if (exist ("vl_slic") == 0)
    error ("segmentation_demo: VLFeat (vl_slic) is not on the path; install octave-vlfeat");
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
