## compile builds every plug-in with Octave's own mex command, as a user
## without CMake would: into a scratch folder, with the help texts beside
## the binaries, each binary loadable and running its own code once
## topicseg_setup has put the folder on the path, and sampling the valid
## ill-conditioned covariance of ill_conditioned_covariance.m.

%!test
%! root = fileparts (fileparts (fileparts (file_in_loadpath ("test_compile.m"))));
%! outdir = tempname ();
%! names = {"zel_sample_image", "zel_sample_images", "zel_sample_images_shared", ...
%!          "zel_sample_images_lda", "neighbour_affinity", "topic_word_counts"};
%! addpath (fullfile (root, "toolbox"));
%! unwind_protect
%!   compile (outdir);
%!   topicseg_setup (outdir);
%!   for i = 1:numel (names)
%!     assert (which (names{i}), fullfile (outdir, [names{i} ".mex"]));
%!     assert (isfile (fullfile (outdir, [names{i} ".m"])), true, names{i});
%!   endfor
%!   assert (topic_word_counts ([1; 2; 2; 3], [1; 1; 2; 2], 3, 2), [1 1 0; 0 1 1]);
%!   ## A binary with an unresolved symbol would fail to load instead of
%!   ## reaching its own argument check.
%!   for i = 1:4
%!     try
%!       labels = feval (names{i}, 1, 2, 3);
%!       error ("%s accepted three inputs", names{i});
%!     catch err
%!       assert (err.message, [names{i} ": Wrong number of inputs."]);
%!     end_try_catch
%!   endfor
%!   try
%!     scaled = neighbour_affinity (1);
%!     error ("neighbour_affinity accepted one input");
%!   catch err
%!     assert (err.message, "neighbour_affinity: Too few input arguments.");
%!   end_try_catch
%!   ## The build flags of compile are those of every build: uBLAS's debug
%!   ## checks, which throw on a valid ill-conditioned covariance, are off.
%!   addpath (fullfile (root, "tests", "octave"));
%!   [X, C] = ill_conditioned_covariance ();
%!   [labels, ll] = zel_sample_image (ones (36) / 2 + eye (36) / 2, X, [1 1], [0 1], C, C, [.5 .5], [], 0, 0, 3);
%!   assert (labels, [C C]);
%!   assert (all (isfinite (ll)));
%! unwind_protect_cleanup
%!   rmpath (fullfile (root, "tests", "octave"));
%!   rmpath (outdir, fullfile (root, "toolbox", "demo"), fullfile (root, "toolbox"));
%!   clear (names{:});
%!   confirm_recursive_rmdir (false, "local");
%!   if (isfolder (outdir))
%!     rmdir (outdir, "s");
%!   endif
%! end_unwind_protect

## A mistyped name is refused before anything is built.
%!test
%! root = fileparts (fileparts (fileparts (file_in_loadpath ("test_compile.m"))));
%! outdir = tempname ();
%! addpath (fullfile (root, "toolbox"));
%! unwind_protect
%!   fail ('compile (outdir, {"zel_sample_imag"})', "unknown plug-in zel_sample_imag");
%!   assert (isfolder (outdir), false);
%! unwind_protect_cleanup
%!   rmpath (fullfile (root, "toolbox"));
%! end_unwind_protect
