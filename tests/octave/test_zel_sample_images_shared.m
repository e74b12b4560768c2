## Tests of zel_sample_images_shared: the same sampler as zel_sample_images,
## whose trace says that the parametric term is shared. Its calls rewrite
## /tmp/sample_stater.dat, so this file must not run beside another
## multi-image test.

## What a child Octave running CODE writes to standard error.
%!function [err, status] = child_stderr (code)
%!  [err, status] = child_octave_stderr (code, "zel_sample_images_shared");
%!endfunction

## Both builds give the same four outputs for the same inputs and seeds,
## with every term on: affinities (one of them sparse), the Gaussian term
## and the shared words.
%!shared quiet
%! quiet = quiet_plugins ();

%!test
%! A1 = [1 .9 .2 .1 .1; .9 1 .1 .2 .1; .2 .1 1 .8 .3; .1 .2 .8 1 .6; .1 .1 .3 .6 1];
%! A2 = sparse ([1 .7 0; .7 1 .4; 0 .4 1]);
%! X1 = [0 0; .1 .2; 2 2; 2.1 1.9; 1.8 2.2];
%! X2 = [.1 0; 2 2.1; 1.9 2];
%! in = {{A1, A2}, {X1, X2}, {[1 2], [2 1]}, [2 0 3 1], {[], []}, {[], [0; 1; 0]}, ...
%!       {[.3 .6], [.5 .5]}, {[1; 1; 2; 3; 3], [2; 3; 1]}, {3, 3}, {.4, .4}, {17, 29}};
%! [z1, ll1, s1, T1] = zel_sample_images (in{:});
%! [z2, ll2, s2, T2] = zel_sample_images_shared (in{:});
%! assert (z2, z1);
%! assert (ll2, ll1);
%! assert (s2, s1);
%! assert (T2, T1);
%! assert (z1{2}(2, :), [1 1 1 1]);  # pinned by si

## The one difference: its line right after "Arguments OK".
%!test
%! [err, status] = child_stderr ("z = zel_sample_images_shared ({eye(2), eye(3)}, {[], []}, {[1 1], [1 1]}, 0);");
%! assert (status, 0);
%! lines = strsplit (err, "\n", "CollapseDelimiters", false);
%! at = find (strcmp (lines, "Arguments OK"));
%! assert (lines(at:at+2), {"Arguments OK", "Sharing parametric term among images", ...
%!                          "Setting up sampler 1"});
%! assert (numel (strfind (err, "Sharing parametric term among images")), 1);

%!error <The cell array must be a row \(1xNI\)> z = zel_sample_images_shared ({eye(2); eye(2)}, {[]; []}, {[1 1]; [1 1]}, 0)

%!test
%! text = evalc ("help zel_sample_images_shared");
%! assert (! isempty (strfind (text, "[LABELS, LL, SEEDS, COUNTS] = zel_sample_images_shared(...)")));
%! assert (! isempty (strfind (text, "Sharing parametric term among images")));
