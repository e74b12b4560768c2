%ZEL_SAMPLE_IMAGE  Gibbs-sample topic labels for one image
%
%  LABELS = zel_sample_image(A, X, ALPHA, NI)
%  LABELS = zel_sample_image(A, X, ALPHA, NI, C)
%  LABELS = zel_sample_image(A, X, ALPHA, NI, C, SI)
%  LABELS = zel_sample_image(A, X, ALPHA, NI, C, SI, LAMBDA)
%  LABELS = zel_sample_image(A, X, ALPHA, NI, C, SI, LAMBDA, WORDS, V, ETA)
%  LABELS = zel_sample_image(A, X, ALPHA, NI, C, SI, LAMBDA, WORDS, V, ETA, SEED)
%  [LABELS, LL] = zel_sample_image(...)
%  [LABELS, LL, SEED] = zel_sample_image(...)
%
%  Draws label samples for the N sites of one image with a collapsed Gibbs
%  sampler over K topics. The model combines a Dirichlet prior on the topic
%  proportions, the mean affinity of a site to the sites of each topic and,
%  optionally, a Gaussian term on the observation vectors.
%
%  Inputs (all real double matrices, none complex or of more than two
%  dimensions; only A may be sparse):
%    A       N-by-N affinity matrix, full or sparse, of finite values: A(j, i)
%            is the affinity site i receives from site j.
%    X       N-by-D observation vectors, one row per site, or [] for none.
%            With [] the Gaussian prior is still set, with D = 5.
%    ALPHA   vector of K >= 1 Dirichlet pseudo-counts, each finite and >= 0
%            (not a scalar). An entry of 0 makes the log-likelihood LL fail.
%    NI      vector or scalar sweep schedule: NI(s) sweeps are run before
%            sample s is taken; values are truncated toward zero and must
%            lie in [0, 2^32). An empty NI takes no sample.
%    C       N-by-1 initial labels in 1..K, or [] for random initial labels
%            drawn from the seed.
%    SI      N-by-1 prior information, or []: a site with SI(i) > 0 is
%            pinned to topic fix(SI(i)) (1..K) and never resampled.
%    LAMBDA  K weights in [0, 1] of the Gaussian term per topic; all zeros
%            leave the term off. A positive weight needs observations X.
%    WORDS   N visual-word labels in 1..V, or [] for none. This sampler
%            keeps no word-by-topic table, so a non-empty WORDS vector ends
%            the first sweep with an error; use zel_sample_images instead.
%    V       scalar dictionary size.
%    ETA     finite scalar symmetric pseudo-count of the word-by-topic
%            counts.
%    SEED    scalar seed of the random number source: truncated toward zero
%            and reduced to its low 32 bits (-1 is 4294967295, 2^32 + 5 is
%            5). It must be finite and within the 64-bit integer range.
%            Without it the seed is derived from the clock.
%
%  WORDS, V and ETA come together: 8 or 9 inputs are refused.
%
%  Outputs:
%    LABELS  N-by-S double matrix, S = numel(NI): column s holds the topic
%            (1..K) of every site after the sweeps of sample s.
%    LL      1-by-S model log-likelihood after each sample.
%    SEED    the seed the sampler used, given or derived; passing it back as
%            the SEED input with the same other inputs repeats the run.
%
%  Notes:
%    Progress and diagnostics are written to standard error: "Arguments OK",
%    the seed line "Using <seed> as seed for the random number generator"
%    when a SEED is given, the lines of the Gaussian and visual-word set-up
%    ("No observations", "Using parametric term", warnings beginning
%    "Warning: "), and "Using the visual words" or "Not using the visual
%    words" followed by an empty line.
%
%  Environment:
%    TOPICSEG_LOG        unset or empty: the lines above go to standard
%                        error; "quiet": no lines at all; any other value:
%                        the file they are appended to.
%    TOPICSEG_THREADS    unset or empty: one thread per core the process may
%                        run on; a whole number: at most that many. One
%                        image is swept on the calling thread alone (the
%                        value is still checked). Results do not depend on it.
%
%  Example:
%    A = [1 .9 .1 .1; .9 1 .1 .1; .1 .1 1 .9; .1 .1 .9 1];
%    [labels, ll, seed] = zel_sample_image(A, [], [1 1], [5 5], [], [], ...
%                                          [0 0], [], 0, 0, 42);
%    % labels is 4-by-2 with values in 1..2; ll is 1-by-2; seed is 42
%
%  See also: zel_sample_images, neighbour_affinity, topic_word_counts.
