%TOPICSEG_PIPELINE  The steps from a photo to its topics, as both hosts run them
%
%  OUT = topicseg_pipeline(STEP, ...)
%
%  The one body behind topicseg_sites, topicseg_features, topicseg_texture,
%  topicseg_affinity, topicseg_dictionary, topicseg_words, topicseg_recipe
%  and topicseg_segment in Octave and MATLAB, and behind the same steps of
%  the Python package, so that both give the same numbers bit for bit. Use
%  those functions: they check their options and read photos; this plug-in
%  only checks what it needs not to misread its inputs.
%
%  A photo is passed as a P-by-C double matrix (P = H*W pixels in
%  column-major order, C = 1 or 3 channels, values in [0, 1]) with its
%  height H; a site map as an H-by-W matrix of whole numbers 1..N.
%
%  Steps:
%    SITES = topicseg_pipeline("sites", PHOTO, H, METHOD, SIZE, COMPACTNESS, ITERATIONS)
%        METHOD "slic" (superpixels) or "patches".
%    [X, KEPT] = topicseg_pipeline("features", PHOTO, H, SITES, COLOUR_SCALE,
%                                  POSITION_SCALE, CONSTANT_SPREAD)
%    T = topicseg_pipeline("texture", PHOTO, H, SITES, BINS, SIGMAS, INTEGRATION_SIGMA)
%    F = topicseg_pipeline("descriptors", PHOTO, H, SITES, BINS, SIGMAS,
%                          INTEGRATION_SIGMA, CHROMA_WEIGHT)
%    A = topicseg_pipeline("affinity", FEATURES, NEIGHBOURS, SCALE_NEIGHBOUR)
%    [X, A, F] = topicseg_pipeline("prepare", PHOTO, H, SITES, NEIGHBOURS,
%                                  SCALE_NEIGHBOUR, BINS, SIGMAS,
%                                  INTEGRATION_SIGMA, CHROMA_WEIGHT)
%        topicseg_segment's preparation of one photo (F empty for BINS []).
%    [SITES, X, A, F] = topicseg_pipeline("prepare_group", PHOTOS, HEIGHTS, SITES,
%                                         METHOD, SIZE, COMPACTNESS, ITERATIONS,
%                                         NEIGHBOURS, SCALE_NEIGHBOUR, BINS,
%                                         SIGMAS, INTEGRATION_SIGMA, CHROMA_WEIGHT)
%        "sites" and "prepare" of several photos at once, on the worker
%        threads: PHOTOS a cell of photos, HEIGHTS their heights, SITES a
%        cell of their site maps or [] to find them by METHOD; each output
%        a cell, one per photo, as the two steps give it. A refusal names
%        the first photo at fault ("photo 2: ...").
%    CENTRES = topicseg_pipeline("kmeans", F, V, SEED, ROUNDS)
%    WORDS = topicseg_pipeline("words", F, CENTRES)
%    [IMAGE, LABELS] = topicseg_pipeline("label_image", SITES, SAMPLES, K, SAMPLE)
%        SAMPLE "mode" or "last".
%    [REGIONS, TOPICS] = topicseg_pipeline("regions", IMAGE, MIN_REGION)
%        topicseg_segment's regions of a label image: its connected pieces
%        of one topic numbered 1..R by their first pixel down the columns,
%        the pieces below MIN_REGION pixels (a fraction of the pixels when
%        below 1) merged into their neighbours; TOPICS R-by-1.
%    [REGIONS, TOPICS] = topicseg_pipeline("regions", IMAGE, MIN_REGION, ...
%                                          PIXELS, MERGE_COLOUR)
%        the same, then touching regions whose mean Lab colours (of the
%        photo's PIXELS, one row a pixel of IMAGE) differ by at most
%        MERGE_COLOUR joined, the closest first, the smaller taking the
%        other's topic.
%    C = topicseg_pipeline("best_chain", FINAL_LOGLIKS)
%    [LABELS, LOGLIK, SEEDS_OUT, TABLE, ERRORS] = topicseg_pipeline("chains", SEEDS,
%        A, X, ALPHA, NI, C, SI, LAMBDA, WORDS, V, ETA)
%        the chains of topicseg_segment sampled at the same time: chain c is
%        zel_sample_images(A, ..., ETA, {SEEDS(c), ...}) bit for bit, its
%        four outputs in LABELS{c}, LOGLIK{c}, SEEDS_OUT{c} and TABLE{c};
%        ERRORS{c} is the text of the failure that ended it ("" for none,
%        its outputs then empty). The log and the dump file are those of
%        the calls one after the other, as are argument errors.
%    [NAMES, PYTHON_NAMES, VALUES] = topicseg_pipeline("recipe")
%
%  Worker threads: TOPICSEG_THREADS, as for the samplers (the chains share
%  them); the results do not depend on it. Log: TOPICSEG_LOG, as for the
%  samplers (only "chains" writes lines).
%
%  Example:
%    img = double (imread ("data/coffee.png")) / 255;
%    sites = topicseg_pipeline ("sites", reshape (img, [], 3), rows (img),
%                               "slic", 12, 10, 10);
%
%  See also: topicseg_segment, topicseg_sites, topicseg_recipe.
