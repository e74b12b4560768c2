## zel_sample_images called with a few hundred generated bad argument lists, in
## the cells and around them: the session survives and every error says
## what was wrong. (It writes the dump file: the test runs alone.)

%!shared quiet
%! quiet = quiet_plugins ();

%!test
%! A1 = [1 .5 .5; .5 1 .5; .5 .5 1];
%! A2 = [1 .5; .5 1];
%! valid = {{A1, A2}, {[1 2; 3 4; 5 1], [1 2; 3 4]}, {[1 1], [1 1]}, [1 2], ...
%!          {[1; 2; 1], []}, {[0; 0; 2], [0; 0]}, {[.5 .5], [.5 .5]}, ...
%!          {[1; 2; 3], [3; 1]}, {3, 3}, {.5, .5}, {5, 6}};
%! labels = zel_sample_images (valid{:});
%! assert (size (labels), [1 2]);
%! messages = bad_arguments_sweep ("zel_sample_images", 4, valid, 500, 41);
%! assert (numel (messages) >= 10);
