## Tests of zel_sample_image, called as a user calls it. A call used as a
## statement requests no output, so every call here assigns its result.

%!function expect_error (pattern, varargin)
%!  try
%!    y = zel_sample_image (varargin{:});
%!  catch err
%!    if (isempty (regexp (err.message, pattern, "once")))
%!      error ("expected an error matching '%s', got '%s'", pattern, err.message);
%!    endif
%!    return;
%!  end_try_catch
%!  error ("expected an error matching '%s', the call succeeded", pattern);
%!endfunction

## What a child Octave running CODE writes to standard error, in lines.
%!function lines = stderr_lines_of (code)
%!  text = child_octave_stderr (code, "zel_sample_image");
%!  lines = strsplit (text, "\n", "CollapseDelimiters", false);
%!endfunction

## Two blocks of two sites; A4 is the small fixture of the argument checks.
%!shared A4, A30, quiet
%! quiet = quiet_plugins ();
%! A4 = [1 .9 .1 .1; .9 1 .1 .1; .1 .1 1 .9; .1 .1 .9 1];
%! ## Equal affinities: every sweep redraws the labels almost at random, so
%! ## runs with different sweep counts or seeds differ.
%! A30 = ones (30) - eye (30);

## ---- The argument check, in its order ---------------------------------

## The class test looks at every input before the count is tested.
%!error <Input argument not of class double> y = zel_sample_image (single (A4), [], [1 1], 1)
%!error <Input argument not of class double> y = zel_sample_image (A4, [], [1 1], int32 (1))
%!error <Input argument not of class double> y = zel_sample_image (A4, [], [1 1], 1, [], [], [0 0], [], 0, 0, 1, "x")
%!error <Input argument not of class double> y = zel_sample_image (A4 > 0, [], [1 1], 1)
%!error <Wrong number of inputs\.> y = zel_sample_image (A4, [], [1 1])
%!error <Wrong number of inputs\.> y = zel_sample_image (A4, [], [1 1], 1, [], [], [0 0], [], 0, 0, 1, 1)
%!error <The affinity matrix A is not square> y = zel_sample_image (ones (2, 3), [], [1 1], 1)
%!error <The number of observations does not match affinity matrix dimensions> y = zel_sample_image (A4, ones (3, 2), [1 1], 1)
%!error <The hyperparameter alpha must be a vector> y = zel_sample_image (A4, [], 1, 1)
%!error <The hyperparameter alpha must be a vector> y = zel_sample_image (A4, [], ones (2, 2), 1)
%!error <NI must be a vector or a scalar> y = zel_sample_image (A4, [], [1 1], ones (2, 2))
%!error <The \(column\) vector C must have N elements or be the empty matrix> y = zel_sample_image (A4, [], [1 1], 1, [1 1 2 2])
%!error <The \(column\) vector C must have N elements or be the empty matrix> y = zel_sample_image (A4, [], [1 1], 1, [1; 2; 2])
%!error <The \(column\) vector si must have N elements or be the empty matrix> y = zel_sample_image (A4, [], [1 1], 1, [], ones (4, 2))
%!error <The vector lambda must have the same number of elements of alpha> y = zel_sample_image (A4, [], [1 1], 1, [], [], [0 0 0])
%!error <Not enough inputs for the visual words> y = zel_sample_image (A4, [], [1 1], 1, [], [], [0 0], [])
%!error <Not enough inputs for the visual words> y = zel_sample_image (A4, [], [1 1], 1, [], [], [0 0], [], [])
%!error <The label vector must have N elements or be empty> y = zel_sample_image (A4, [], [1 1], 1, [], [], [0 0], [1; 2; 3], 3, 0)
%!error <V must be a scalar> y = zel_sample_image (A4, [], [1 1], 1, [], [], [0 0], [], [1 2], 0)
%!error <Eta must be a scalar> y = zel_sample_image (A4, [], [1 1], 1, [], [], [0 0], [], 0, [])

## Each error is reported once, with its text unchanged: an argument error
## caught and reported again by the sampler's handler would carry the
## plug-in's name twice.
%!test
%! once = @(text) ["^(zel_sample_image: )?" text "$"];
%! expect_error (once ("Input argument not of class double"), single (A4), [], [1 1], 1);
%! expect_error (once ("Wrong number of inputs\\."), A4, [], [1 1]);
%! expect_error (once ("Invalid label in vector C"), A4, [], [1 1], 1, [1; 0; 1; 2]);

## A 0x0 alpha passes the vector test and is then refused: no topics.
%!error <The hyperparameter alpha must have at least one element> y = zel_sample_image (A4, [], [], 1)
%!error <The hyperparameter alpha must have at least one element> y = zel_sample_image (A4, [], zeros (1, 0), 1)

## ---- Refusals of values the sampler cannot use --------------------------

## Only A may be sparse: every other position is read as full data.
%!test
%! args = {A4, zeros(4, 2), [1 1], [1 1], [1; 2; 1; 2], [0; 0; 1; 0], [0 0], [], 0, 1, 7};
%! for p = 2:numel (args)
%!   bad = args;
%!   bad{p} = sparse (bad{p});
%!   expect_error ("Only the affinity matrix A may be sparse", bad{:});
%! endfor

## Sweep counts that would wrap or have no number (-1 would run 2^32 - 1
## sweeps); the check reads every element, not only the first.
%!test
%! for ni = {-1, NaN, Inf, -Inf, 2^32, [1 -1], [0 NaN]}
%!   expect_error ("NI must hold numbers of sweeps", A4, [], [1 1], ni{1});
%! endfor

## Seeds without a 64-bit integer value.
%!test
%! for seed = {[], NaN, Inf, -Inf, 1e19, -1e19}
%!   expect_error ("The seed must be a finite scalar within the 64-bit integer range", ...
%!                 A4, [], [1 1], 1, [], [], [0 0], [], 0, 0, seed{1});
%! endfor

## ---- Outputs and edge cases ---------------------------------------------

## No samples: N-by-0 labels, 1-by-0 log-likelihoods, the seed still returned.
%!test
%! [labels, ll, seed] = zel_sample_image (A4, [], [1 1], zeros (1, 0), [], [], [0 0], [], 0, 0, 7);
%! assert (size (labels), [4 0]);
%! assert (size (ll), [1 0]);
%! assert (seed, 7);
%! [labels, ll, seed] = zel_sample_image (A4, [], [1 1], []);
%! assert (size (labels), [4 0]);
%! assert (isscalar (seed) && seed == fix (seed) && seed >= 0 && seed < 2^32);

## Output 1 only unless more are requested; one row per site, one column
## per sample, labels in 1..K; one finite log-likelihood per sample.
%!test
%! [labels, ll] = zel_sample_image (A4, [], [1 1], [1 2 3], [], [], [0 0], [], 0, 0, 3);
%! assert (size (labels), [4 3]);
%! assert (all (ismember (labels(:), [1 2])));
%! assert (size (ll), [1 3]);
%! assert (all (isfinite (ll)));

## A sweep count of 0 collects the labels as they stand: the given C.
%!test
%! C = [2; 1; 1; 2];
%! labels = zel_sample_image (A4, [], [1 1], [0 0], C);
%! assert (labels, [C C]);

## 2.9 runs 2 sweeps: the same labels as 2, not those of 3.
%!test
%! args = {[], [1 1 1], [], [], [0 0 0], [], 0, 0, 11};
%! l29 = zel_sample_image (A30, args{1:2}, 2.9, args{3:end});
%! l2 = zel_sample_image (A30, args{1:2}, 2, args{3:end});
%! l3 = zel_sample_image (A30, args{1:2}, 3, args{3:end});
%! assert (l29, l2);
%! assert (! isequal (l2, l3));

## The seed input keeps its low 32 bits: 2^32 + 5 is 5, -1 is 2^32 - 1.
## Same seed, same labels; another seed, other labels.
%!test
%! args = {[], [1 1 1], [2 2], [], [], [0 0 0], [], 0, 0};
%! [l5, ~, s5] = zel_sample_image (A30, args{:}, 5);
%! [lbig, ~, sbig] = zel_sample_image (A30, args{:}, 4294967301);
%! [lneg, ~, sneg] = zel_sample_image (A30, args{:}, -1);
%! [lmax, ~, smax] = zel_sample_image (A30, args{:}, 4294967295);
%! assert ([s5 sbig sneg smax], [5 5 4294967295 4294967295]);
%! assert (lbig, l5);
%! assert (lneg, lmax);
%! assert (! isequal (l5, lneg));
%! assert (zel_sample_image (A30, args{:}, 5.7), l5);

## A run with a derived seed is repeated by passing that seed back.
%!test
%! [l1, ll1, seed] = zel_sample_image (A30, [], [1 1 1], [1 2]);
%! [l2, ll2] = zel_sample_image (A30, [], [1 1 1], [1 2], [], [], [0 0 0], [], 0, 0, seed);
%! assert (l2, l1);
%! assert (ll2, ll1);

## Dense and sparse A give the same labels and log-likelihoods, also when
## the sparse form stores no diagonal and some columns are empty.
%!test
%! A = [0 .9 0 0 .2; .9 0 .3 0 0; 0 .3 0 .8 0; 0 0 .8 0 0; .2 0 0 0 0];
%! args = {[], [1 .5], [1 3 2], [], [], [0 0], [], 0, 0, 21};
%! [ld, lld] = zel_sample_image (A, args{:});
%! [ls, lls] = zel_sample_image (sparse (A), args{:});
%! assert (ls, ld);
%! assert (lls, lld);

## X = [] and X with no rows are accepted; the Gaussian term with
## observations runs and gives finite log-likelihoods.
%!test
%! labels = zel_sample_image (A4, [], [1 1], 1);
%! assert (size (labels), [4 1]);
%! labels = zel_sample_image (A4, zeros (0, 3), [1 1], 1);
%! assert (size (labels), [4 1]);
%! X = [0 0; .1 0; 5 5; 5.1 5];
%! [labels, ll] = zel_sample_image (A4, X, [1 1], [1 1], [1; 1; 2; 2], [], [.5 .5], [], 0, 0, 2);
%! assert (size (labels), [4 2]);
%! assert (all (isfinite (ll)));

## Errors thrown while setting up or sampling reach the user with their own
## text: a thrown text, and a standard exception (the log-gamma pole of an
## alpha entry of 0, only met when the log-likelihood is asked for).
%!error <Invalid label in vector C> y = zel_sample_image (A4, [], [1 1], 1, [1; 0; 1; 2])
%!error <Value greater then 1 for lambda weights> y = zel_sample_image (A4, [], [1 1], 1, [], [], [NaN 0])
%!error <Invalid labels in PI> y = zel_sample_image (A4, [], [1 1], 1, [], [0; 3; 0; 0])
%!error <lgamma> [y, ll] = zel_sample_image (A4, [], [0 1], 1)
%!test
%! y = zel_sample_image (A4, [], [0 1], 1);
%! assert (size (y), [4 1]);

## Visual words without a word-by-topic table: set-up succeeds and the
## initial labels come back while no sweep runs; the first sweep fails.
%!test
%! C = [1; 1; 2; 2];
%! labels = zel_sample_image (A4, [], [1 1], [0 0], C, [], [0 0], [1; 2; 1; 2], 2, .5);
%! assert (labels, [C C]);
%!error <Trying to use visual words, but the topic tables are not ready> y = zel_sample_image (A4, [], [1 1], [0 1], [], [], [0 0], [1; 2; 1; 2], 2, .5)

## ---- Lines on the standard error stream ----------------------------------

## The seed line, with its trailing blank, shows the reduced seed; the
## check is reported first and the set-up summary ends with an empty line.
%!test
%! lines = stderr_lines_of ("y = zel_sample_image (ones (3), [], [1 1], 0, [], [], [0 0], [], 0, 0, 4294967301);");
%! assert (lines(1:2), {"Arguments OK", "Using 5 as seed for the random number generator "});
%! k = find (strcmp (lines, "Not using the visual words"));
%! assert (numel (k), 1);
%! assert (lines{k + 1}, "");
%! lines = stderr_lines_of ("y = zel_sample_image (ones (3), [], [1 1], 0, [], [], [0 0], [], 0, 0, -1);");
%! assert (any (strcmp (lines, "Using 4294967295 as seed for the random number generator ")));

## Without a seed input no seed line is written.
%!test
%! lines = stderr_lines_of ("y = zel_sample_image (ones (3), [], [1 1], 0);");
%! assert (! any (strncmp (lines, "Using ", 6) & ! strcmp (lines, "Using the visual words")));
%! assert (any (strcmp (lines, "Not using the visual words")));

## Eta > 0 without words: the warning, then "Not using the visual words".
%!test
%! lines = stderr_lines_of ("y = zel_sample_image (ones (3), [], [1 1], 0, [], [], [0 0], [], 0, .5);");
%! w = find (strcmp (lines, "Warning: we are not using the visual words, but the topic prior is positive"));
%! n = find (strcmp (lines, "Not using the visual words"));
%! assert (isscalar (w) && isscalar (n) && w < n);

## Words given: "Using the visual words", then the sweep's error.
%!test
%! lines = stderr_lines_of ("y = zel_sample_image (ones (3), [], [1 1], 1, [], [], [0 0], [1; 2; 1], 2, .5);");
%! u = find (strcmp (lines, "Using the visual words"));
%! assert (isscalar (u));
%! assert (lines{u + 1}, "");
%! assert (any (! cellfun (@isempty, regexp (lines, "Trying to use visual words, but the topic tables are not ready"))));

## The help text is found beside the binary.
%!test
%! text = evalc ("help zel_sample_image");
%! assert (! isempty (strfind (text, "[LABELS, LL, SEED] = zel_sample_image(...)")));
