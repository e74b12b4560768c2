## Arrays that only a real host passes, and values that no sweep can use:
## N-d arrays (with and without elements), complex values, NaN and
## infinities. Each is refused with a message that names the input, before
## any sweep; what the model handles soundly (zeros, negative and huge
## finite values) still samples. A wide X is refused at once.

## Runs F with ARGS, asking for one output, and checks that the call fails
## with a message matching PATTERN.
%!function expect_refusal (f, args, pattern, what)
%!  try
%!    y = f (args{:});
%!  catch err
%!    if (isempty (regexp (err.message, pattern, "once")))
%!      error ("%s: expected an error matching '%s', got '%s'", what, pattern, err.message);
%!    endif
%!    return;
%!  end_try_catch
%!  error ("%s: expected an error matching '%s', the call succeeded", what, pattern);
%!endfunction

## The same array with a dimension of 1 put after the first: an N-d array
## of the same elements, whose first two dimensions and element count a
## plug-in reading only mxGetM and mxGetN takes for the matrix itself.
%!function y = with_middle_page (x)
%!  y = reshape (x, [rows(x), 1, columns(x)]);
%!endfunction

## An N-d form of X: its own elements when it has more than one column,
## else two pages of it.
%!function y = as_nd (x)
%!  if (columns (x) > 1)
%!    y = with_middle_page (x);
%!  else
%!    y = repmat (x, [1 1 2]);
%!  endif
%!endfunction

%!function A = with_entry (A, r, c, value)
%!  A(r, c) = value;
%!endfunction

%!function names = sampler_input_names ()
%!  names = {"A", "X", "alpha", "NI", "C", "si", "lambda", "words", "V", "Eta", "seed"};
%!endfunction

%!shared A4, valid, names, quiet
%! quiet = quiet_plugins ();
%! A4 = [1 .9 .1 .1; .9 1 .1 .1; .1 .1 1 .9; .1 .1 .9 1];
%! ## No sweep: the single-image sampler keeps no word table to sweep with.
%! valid = {A4, [1 2; 2 1; 5 6; 6 5], [1 1], [0 0], [1; 2; 1; 2], [0; 0; 1; 0], ...
%!          [.5 .5], [1; 2; 2; 3], 3, .5, 7};
%! names = sampler_input_names ();

## ---- neighbour_affinity: N-d distances --------------------------------
## Without elements they made it read and write N*N values of a block of
## none: a corrupted heap that takes Octave down, so they run in a child.
%!test
%! code = ["cases = {zeros(3, 3, 0), zeros(2, 2, 0), zeros(3, 3, 0, 2), zeros(50, 50, 0), ", ...
%!         "zeros(1, 1, 0), cat(3, [0 1; 1 0], [0 5; 5 0]), ones(3, 3, 2)};\n", ...
%!         "for i = 1:numel (cases)\n", ...
%!         "  try\n", ...
%!         "    [S, W] = neighbour_affinity (cases{i}, 1);\n", ...
%!         "    fprintf (stderr, 'case %d: accepted, W is %s\\n', i, mat2str (size (W)));\n", ...
%!         "  catch err\n", ...
%!         "    fprintf (stderr, 'case %d: %s\\n', i, err.message);\n", ...
%!         "  end_try_catch\n", ...
%!         "endfor\n", ...
%!         "fprintf (stderr, 'survived\\n');\n"];
%! [err, status] = child_octave_stderr (code, "neighbour_affinity");
%! assert (status == 0, "the child Octave ended with status %d:\n%s", status, err);
%! lines = strsplit (strtrim (err), "\n");
%! assert (lines{end}, "survived");
%! for i = 1:7
%!   assert (lines{i}, sprintf (["case %d: neighbour_affinity: The distance matrix must have ", ...
%!                              "two dimensions: N-d arrays are not accepted"], i));
%! endfor

## The second page of a 2x2x2 distance array came back as the raw
## distances; k is refused in the same way.
%!error <neighbour_affinity: The distance matrix must have two dimensions> [S, W] = neighbour_affinity (cat (3, [0 1; 1 0], [0 5; 5 0]), 1)
%!error <neighbour_affinity: k must have two dimensions> S = neighbour_affinity ([0 1; 1 0], ones (1, 1, 2))
## A true matrix is never N-d: Octave drops trailing singleton dimensions.
%!assert (neighbour_affinity (reshape ([0 1 2; 1 0 3; 2 3 0], [3 3 1 1]), 1), [0 1 sqrt(2); 1 0 3/sqrt(2); sqrt(2) 3/sqrt(2) 0], 1e-12)

## ---- The samplers: N-d inputs ----------------------------------------
## Each input as an N-d array of its own elements: the checks, reading
## rows and columns only, took most of them for the matrix itself.
%!test
%! for p = 1:numel (valid)
%!   bad = valid;
%!   bad{p} = as_nd (valid{p});
%!   expect_refusal (@zel_sample_image, bad,
%!                   ["^zel_sample_image: The input " names{p} " must be a matrix: arrays of more than two dimensions are not accepted$"],
%!                   ["N-d " names{p}]);
%! endfor
%! expect_refusal (@zel_sample_image, {zeros(0, 0, 2), [], [1 1], 1},
%!                 "The input A must be a matrix", "empty N-d A");

## In the cells of the multi-image plug-ins, and the cell arrays themselves.
%!test
%! two = cellfun (@(v) {v, v}, valid, "uniformoutput", false);
%! two{4} = valid{4};
%! for name = {"zel_sample_images", "zel_sample_images_shared", "zel_sample_images_lda"}
%!   f = str2func (name{1});
%!   for p = [1 2 3 5 8]
%!     bad = two;
%!     bad{p}{2} = as_nd (bad{p}{2});
%!     expect_refusal (f, bad, ["The input " names{p} " must be a matrix"], [name{1} ": N-d " names{p}]);
%!   endfor
%!   bad = two;
%!   bad{4} = with_middle_page (bad{4});
%!   expect_refusal (f, bad, "The input NI must be a matrix", [name{1} ": N-d NI"]);
%!   pages = cellfun (@(c) reshape (c, [1 1 2]), two, "uniformoutput", false);
%!   pages{4} = valid{4};
%!   expect_refusal (f, pages, "The cell array must be a row \\(1xNI\\)", [name{1} ": N-d cells"]);
%! endfor

## topic_word_counts reads the first N labels of an N-by-S matrix; an N-d
## labels array, or V or K given as one, is refused.
%!error <The segmentation labels must have two dimensions> c = topic_word_counts ([1; 2], with_middle_page ([1 1; 2 2]), 2, 2)
%!error <V must be a number from 0 to 2\^32 - 1> c = topic_word_counts ([1; 2], [1; 2], ones (1, 1, 2), 2)
%!error <K must be a number from 0 to 2\^32 - 1> c = topic_word_counts ([1; 2], [1; 2], 2, ones (1, 1, 2))

## ---- The samplers: complex inputs ---------------------------------------
## The imaginary part was dropped without a word, for every input.
%!test
%! for p = 1:numel (valid)
%!   bad = valid;
%!   bad{p} = complex (valid{p}, 1);
%!   expect_refusal (@zel_sample_image, bad,
%!                   ["^zel_sample_image: The input " names{p} " must be real: complex values are not accepted$"],
%!                   ["complex " names{p}]);
%! endfor
%! bad = valid;
%! bad{1} = sparse (A4) * (1 + 1i);
%! expect_refusal (@zel_sample_image, bad, "The input A must be real", "complex sparse A");
%! two = cellfun (@(v) {v, v}, valid, "uniformoutput", false);
%! two{4} = valid{4};
%! for name = {"zel_sample_images", "zel_sample_images_shared", "zel_sample_images_lda"}
%!   for p = [1 2 3 5 6 7 8 9 10 11]
%!     bad = two;
%!     bad{p}{2} = complex (bad{p}{2}, 1);
%!     expect_refusal (str2func (name{1}), bad, ["The input " names{p} " must be real"],
%!                     [name{1} ": complex " names{p}]);
%!   endfor
%! endfor

## ---- NaN and infinities ----------------------------------------------
## NaN in alpha, A or Eta gave every label 1 and NaN log-likelihoods; an
## infinite affinity makes the conditional Inf / Inf = NaN, so the draw
## stops at the first topic with an infinite product whatever the uniform,
## and the log-likelihood is infinite.
%!test
%! cases = {
%!   1, @(A) with_entry(A, 1, 2, NaN), "The affinities A must be finite numbers \\(no NaN or Inf\\)"
%!   1, @(A) with_entry(A, 1, 2, Inf), "The affinities A must be finite numbers"
%!   1, @(A) with_entry(A, 3, 1, -Inf), "The affinities A must be finite numbers"
%!   1, @(A) with_entry(A, 2, 2, Inf), "The affinities A must be finite numbers"
%!   1, @(A) sparse(with_entry(A, 1, 2, NaN)), "The affinities A must be finite numbers"
%!   1, @(A) sparse(with_entry(A, 4, 3, Inf)), "The affinities A must be finite numbers"
%!   3, @(alpha) [NaN 1], "The Dirichlet hyperparameter alpha must be a finite number \\(no NaN or Inf\\)"
%!   3, @(alpha) [1 Inf], "The Dirichlet hyperparameter alpha must be a finite number"
%!   10, @(eta) NaN, "Eta must be a finite number \\(no NaN or Inf\\)"
%!   10, @(eta) Inf, "Eta must be a finite number"
%!   10, @(eta) -Inf, "Eta must be a finite number"
%! };
%! for c = 1:rows (cases)
%!   [p, change, pattern] = cases{c, :};
%!   bad = valid;
%!   bad{p} = change (valid{p});
%!   bad{4} = [1 2];
%!   bad{8} = [];  # no words: the single-image sampler keeps no word table
%!   expect_refusal (@zel_sample_image, bad, pattern, sprintf ("case %d", c));
%!   two = cellfun (@(v) {v, v}, bad, "uniformoutput", false);
%!   two{4} = bad{4};
%!   two{8} = {[1; 2; 2; 3], [3; 3; 1; 1]};
%!   for name = {"zel_sample_images", "zel_sample_images_shared", "zel_sample_images_lda"}
%!     expect_refusal (str2func (name{1}), two, pattern, sprintf ("%s, case %d", name{1}, c));
%!   endfor
%! endfor
## -Inf in alpha is negative, and refused as such.
%!error <The Dirichlet hyperparameter alpha must be non-negative> y = zel_sample_image ([1 .5; .5 1], [], [-Inf 1], 1)

## Zeros, negative and huge finite values are the model's to handle: they
## still sample, to labels in 1..K.
%!test
%! for A = {zeros(4), -A4, A4 * 1e300, sparse(A4 .* (A4 > .5)), [0 -1 0 2; -1 0 3 0; 0 3 0 -1e300; 2 0 -1e300 0]}
%!   for eta = {.5, 0, -.25, 1e300}
%!     labels = zel_sample_images ({A{1}}, {[]}, {[1 1]}, [1 1], {[]}, {[]}, {[0 0]},
%!                                 {[1; 2; 2; 3]}, {3}, eta, {5});
%!     assert (all (ismember (labels{1}(:), [1 2])));
%!   endfor
%! endfor
%! labels = zel_sample_image (A4, [], [0 1e300], [1 1]);
%! assert (all (ismember (labels(:), [1 2])));

## ---- A wide X ---------------------------------------------------------
## The fixed prior's scale 0.01 I has a determinant of 0.01^D, below the
## floor for D >= 10: the refusal is certain, and comes at once (the LU of
## the 4000 x 4000 scale took half a minute, and could not be interrupted).
%!test
%! t = tic ();
%! expect_refusal (@zel_sample_image, {ones(2), rand(2, 4000), [1 1], 1},
%!                 "^zel_sample_image: Invalid scale matrix for InvWishart prior$", "X with 4000 columns");
%! assert (toc (t) < 5, "the refusal took %.1f s", toc (t));
