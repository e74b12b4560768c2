%ZEL_SAMPLE_IMAGES_LDA  Gibbs-sample several images from the visual words alone
%
%  LABELS = zel_sample_images_lda(A, X, ALPHA, NI)
%  LABELS = zel_sample_images_lda(A, X, ALPHA, NI, C)
%  LABELS = zel_sample_images_lda(A, X, ALPHA, NI, C, SI)
%  LABELS = zel_sample_images_lda(A, X, ALPHA, NI, C, SI, LAMBDA)
%  LABELS = zel_sample_images_lda(A, X, ALPHA, NI, C, SI, LAMBDA, WORDS, V, ETA)
%  LABELS = zel_sample_images_lda(A, X, ALPHA, NI, C, SI, LAMBDA, WORDS, V, ETA, SEED)
%  [LABELS, LL] = zel_sample_images_lda(...)
%  [LABELS, LL, SEEDS] = zel_sample_images_lda(...)
%  [LABELS, LL, SEEDS, COUNTS] = zel_sample_images_lda(...)
%
%  The build of zel_sample_images with a topic model over the visual words
%  alone (latent Dirichlet allocation with one word per site): J images in
%  one call, one collapsed Gibbs sampler per image, swept in lockstep over
%  one shared word-by-topic table. Site i of an image takes topic k with
%  probability proportional to (n_k + alpha_k) (m_wk + Eta) / (M_k + V Eta),
%  from the image's topic counts n and the shared counts m and totals M
%  without the site. The affinities and the Gaussian term do not enter the
%  sweep: A only fixes N_i, and X and LAMBDA are still checked and set up.
%  Every image needs visual words: a free site of an image without
%  words ends the first sweep with "Not using the visual words in LDA
%  sampler".
%
%  Inputs: every input except NI is a 1-by-J cell array whose element i is
%  image i's value, of the shape zel_sample_image accepts:
%    A       {A_1, ..., A_J}: N_i-by-N_i affinity matrices, full or sparse.
%    X       {X_1, ..., X_J}: N_i-by-D observation vectors, or [].
%    ALPHA   {alpha_1, ...}: K Dirichlet pseudo-counts per image (same K
%            for every image).
%    NI      plain double vector or scalar, shared by all images: NI(s)
%            sweeps are run before sample s is taken. An empty NI takes no
%            sample.
%    C       {C_1, ...}: N_i-by-1 initial labels in 1..K, or [] (random).
%    SI      {si_1, ...}: N_i-by-1 prior information, or [].
%    LAMBDA  {lambda_1, ...}: K weights in [0, 1] of the Gaussian term.
%    WORDS   {words_1, ...}: N_i visual-word labels in 1..V; a label that
%            is not a number gives "Word not in the dictionary".
%    V       {V_1, ...}: scalar dictionary size, the same for every image.
%    ETA     {Eta_1, ...}: scalar pseudo-count of the word-by-topic counts;
%            the first image's value is used for the shared table's term.
%    SEED    {seed_1, ...}: scalar seed per image; without it each image's
%            seed is derived from the clock.
%
%  All images must have the same K and V, and when the first image has
%  visual words every image must have them; such calls are refused before
%  any sweep. A first image without words leaves the table unused, and a
%  later image with words then ends the first sweep with an error.
%
%  Outputs:
%    LABELS  1-by-J cell array: LABELS{i} is N_i-by-S, S = numel(NI), and
%            column s holds image i's topics (1..K) after sample s.
%    LL      1-by-S log-likelihood of all images after each sample: the
%            Dirichlet-multinomial terms of each image's topic counts plus,
%            when the first image has visual words, that of the shared table.
%    SEEDS   1-by-J cell array of the seed of each image's sampler.
%    COUNTS  V-by-K shared table after the last sample: COUNTS(w, k) is the
%            number of sites, over all images, with word w and topic k. It
%            is all zeros when the first image has no words, and 0-by-K
%            without word inputs.
%
%  Notes:
%    Progress and diagnostics are written to standard error: "Arguments OK",
%    "Setting up sampler <i>" and the set-up lines of each image (ending
%    with "Using only the visual words (LDA model)"), "All
%    samplers are (almost) ready", "<K> topics, and <V> visual words", the
%    warnings "Warning: <n> of the <V> visual words are not used" and
%    "Warning: max visual word label: <w>" (0-based) when some words occur
%    in no image, "The topic tables are ready" or "Not using the patches",
%    "Read hyperparameters", "Memory reserved for output results", "Start
%    the sampler", then per sample a progress bar with one step per sweep
%    and "Collected sample <s>/<S>. Number of iterations <n>. Total time:
%    <t>" (processor seconds).
%    After every sample the labels of all images are saved to the text file
%    /tmp/sample_stater.dat (or the file TOPICSEG_DUMP_FILE names), which
%    is replaced as a whole: line 1 is the sample number, line 2 is J, then
%    one line per image with N_i and the image's 0-based labels, each
%    followed by a blank. A run ended at any moment, even killed, leaves a
%    complete state there and no partial file beside it. A failure to save
%    it ends the call with "Unable to open tmp files to save the sampler
%    state: " followed by what could not be done to which file and the
%    system's reason. In a folder such as /tmp, where only its owner may
%    replace a file, a file left by another user's run gives "cannot
%    replace /tmp/sample_stater.dat: Operation not permitted": set
%    TOPICSEG_DUMP_FILE to a file of your own. Only a regular file or a
%    symbolic link (the link itself is replaced, never what it points to)
%    may be there already: anything else, such as a device or a pipe, is
%    left alone and gives "cannot replace <file>: it is not a regular file".
%    Ctrl-C ends the call between two sweeps, within a second, and returns
%    nothing; the dump file then holds the last sample taken.
%
%  Environment:
%    TOPICSEG_LOG        unset or empty: the lines above go to standard
%                        error; "quiet": no lines at all; any other value:
%                        the file they are appended to.
%    TOPICSEG_DUMP_FILE  unset or empty: the state is dumped to
%                        /tmp/sample_stater.dat, the one file of every run
%                        on the machine; any other value: the file it is
%                        dumped to instead (in a folder that exists), e.g.
%                        one per user or per run, so that the runs of
%                        several users, or several runs at once, keep their
%                        states apart.
%    TOPICSEG_THREADS    unset or empty: one thread per core the process may
%                        run on; a whole number: at most that many. The
%                        images' log-likelihoods are computed on several
%                        threads, and when the first image has no visual
%                        words (so no shared table) the images' sweeps and
%                        Gaussian refits too, one image per thread. Labels,
%                        log-likelihoods, seeds, the table and every line
%                        above are the same for any value.
%
%  Example:
%    A1 = [1 .9 .1; .9 1 .1; .1 .1 1];  A2 = [1 .8; .8 1];
%    [labels, ll, seeds, counts] = zel_sample_images_lda({A1, A2}, {[], []}, ...
%        {[1 1], [1 1]}, [5 5], {[], []}, {[], []}, {[0 0], [0 0]}, ...
%        {[1; 1; 2], [2; 3]}, {3, 3}, {0.5, 0.5}, {1, 2});
%    % labels{1} is 3-by-2, labels{2} is 2-by-2; counts is 3-by-2 and
%    % sum(counts(:)) is 5, the number of sites
%
%  See also: zel_sample_images, zel_sample_images_shared, zel_sample_image,
%  topic_word_counts.
