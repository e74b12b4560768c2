## zel_sample_image called with a few hundred generated bad argument lists:
## the session survives and every error says what was wrong.

%!shared quiet
%! quiet = quiet_plugins ();

%!test
%! A = [1 .5 .5; .5 1 .5; .5 .5 1];
%! valid = {A, [1 2; 3 4; 5 1], [1 1], [1 2], [1; 2; 1], [0; 0; 2], [.5 .5], [], 3, .5, 5};
%! labels = zel_sample_image (valid{:});
%! assert (size (labels), [3 2]);
%! messages = bad_arguments_sweep ("zel_sample_image", 3, valid, 500, 31);
%! assert (numel (messages) >= 10);

## With visual words: the set-up checks of the word term are reached (and
## the sweep refuses to run without a word table).
%!test
%! A = sparse ([1 .5 0; .5 1 .5; 0 .5 1]);
%! valid = {A, [], [1 1 1], 0, [], [], [0 0 0], [1; 2; 3], 3, .5};
%! messages = bad_arguments_sweep ("zel_sample_image", 3, valid, 300, 37);
%! assert (numel (messages) >= 8);
