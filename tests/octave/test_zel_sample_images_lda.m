## Tests of zel_sample_images_lda, the multi-image sampler over the visual
## words alone. Its calls rewrite /tmp/sample_stater.dat, so this file must
## not run beside another multi-image test.

## What a child Octave running CODE writes to standard error.
%!function [err, status] = child_stderr (code)
%!  [err, status] = child_octave_stderr (code, "zel_sample_images_lda");
%!endfunction

## The affinities fix N and nothing else: other values, the same seeds, the
## same samples and log-likelihoods.
%!shared quiet
%! quiet = quiet_plugins ();

%!test
%! words = {[1; 2; 2; 3; 1], [3; 3; 1]};
%! B1 = [1 .9 .2 .1 .1; .9 1 .1 .2 .1; .2 .1 1 .8 .3; .1 .2 .8 1 .6; .1 .1 .3 .6 1];
%! B2 = sparse ([1 .7 0; .7 1 .4; 0 .4 1]);
%! rest = {{[], []}, {[1 1], [1 1]}, [3 1 4], {[], []}, {[], []}, {[0 0], [0 0]}, ...
%!         words, {3, 3}, {.5, .5}, {21, 22}};
%! [z1, ll1, ~, T1] = zel_sample_images_lda ({eye(5), eye(3)}, rest{:});
%! [z2, ll2, ~, T2] = zel_sample_images_lda ({B1, B2}, rest{:});
%! assert (z2, z1);
%! assert (ll2, ll1);
%! assert (T2, T1);
%! ## ... while the full sampler, which reads them, draws other labels.
%! z3 = zel_sample_images ({B1, B2}, rest{:});
%! assert (! isequal (z3, z1));

## Every image needs its words: without them the first free site fails.
%!error <Not using the visual words in LDA sampler> z = zel_sample_images_lda ({eye(2), eye(2)}, {[], []}, {[1 1], [1 1]}, 1)
%!error <Not using the visual words in LDA sampler> z = zel_sample_images_lda ({eye(2), eye(2)}, {[], []}, {[1 1], [1 1]}, 1, {[], []}, {[], []}, {[0 0], [0 0]}, {[], [1; 2]}, {2, 2}, {.5, .5})
## A label that is not a number is not a word of the dictionary.
%!error <Word not in the dictionary> z = zel_sample_images_lda ({eye(2), eye(2)}, {[], []}, {[1 1], [1 1]}, 1, {[], []}, {[], []}, {[0 0], [0 0]}, {[1; NaN], [1; 2]}, {2, 2}, {.5, .5})

## The sampler draws from the model's own distribution. Two images of 3
## sites, K = 2, V = 2: the 2^6 = 64 joint labellings have probabilities
## proportional to exp(LL), where LL is the plug-in's log-likelihood of the
## labelling given as C with no sweep. M = 20000 samples, 2 sweeps apart
## after 20 sweeps of burn-in (the lag-1 correlation of a state's
## indicator is then about 0.02), are binned by labelling. Every expected
## count is above 40, so Pearson's statistic sum((O - E).^2 ./ E) follows a
## chi-square law with 64 - 1 = 63 degrees of freedom; it must stay below
## that law's 0.999 quantile, 103.44. The seeds are fixed, so the outcome is
## the same on every run (the statistic is about 73); changing alpha(1) of
## the first image from 0.5 to 0.6 in the expected law alone gives about 480.
%!test
%! data = [tempname() ".mat"];
%! code = sprintf (["A = {eye(3), eye(3)}; alpha = {[.5 1.5], [1 1]};" ...
%!   "words = {[1; 1; 2], [2; 2; 1]}; eta = {.7, .7}; ll = zeros (64, 1);" ...
%!   "for c = 0:63, b = bitget (c, 1:6)' + 1;" ...
%!   "[~, ll(c+1)] = zel_sample_images_lda (A, {[], []}, alpha, 0, {b(1:3), b(4:6)}," ...
%!   "{[], []}, {[0 0], [0 0]}, words, {2, 2}, eta); end;" ...
%!   "z = zel_sample_images_lda (A, {[], []}, alpha, [20, 2 * ones(1, 20000)], {[], []}," ...
%!   "{[], []}, {[0 0], [0 0]}, words, {2, 2}, eta, {11, 12});" ...
%!   "save ('-binary', '%s', 'll', 'z');"], data);
%! unwind_protect
%!   [~, status] = child_stderr (code);
%!   assert (status, 0);
%!   load (data);
%! unwind_protect_cleanup
%!   delete (data);
%! end_unwind_protect
%! p = exp (ll - max (ll));
%! p /= sum (p);
%! labels = [z{1}(:, 2:end); z{2}(:, 2:end)] - 1;   # 6-by-M, 0-based
%! M = columns (labels);
%! observed = accumarray (((2 .^ (0:5)) * labels)' + 1, 1, [64 1]);
%! expected = M * p;
%! assert (min (expected) > 5);
%! statistic = sum ((observed - expected) .^ 2 ./ expected);
%! threshold = 2 * gammaincinv (0.999, 63 / 2);
%! assert (threshold, 103.44, 0.01);
%! assert (statistic < threshold, "chi-square statistic %g, threshold %g", statistic, threshold);

%!test
%! text = evalc ("help zel_sample_images_lda");
%! assert (! isempty (strfind (text, "[LABELS, LL, SEEDS, COUNTS] = zel_sample_images_lda(...)")));
%! assert (! isempty (strfind (text, "Not using the visual words in LDA")));
