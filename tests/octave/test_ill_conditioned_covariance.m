## A valid but ill-conditioned topic covariance (condition near 5e11) is
## fitted, inverted and used by every sampler build, with the Gaussian term
## on and the sites pinned to their topics: uBLAS's debug checks, were they
## compiled into the numerics, would end these calls with "internal logic".
## The same inputs run through the build of compile (test_compile.m) and
## the installed package (whose pkg test runs this file).

%!shared A, X, C, quiet
%! quiet = quiet_plugins ();
%! [X, C] = ill_conditioned_covariance ();
%! A = ones (36) / 2 + eye (36) / 2;

%!test
%! [labels, ll] = zel_sample_image (A, X, [1 1], [0 1 1], C, C, [.5 .5], [], 0, 0, 3);
%! assert (labels, [C C C]);
%! assert (all (isfinite (ll)));

%!test
%! dump = [tempname() ".dat"];
%! old = getenv ("TOPICSEG_DUMP_FILE");
%! setenv ("TOPICSEG_DUMP_FILE", dump);
%! unwind_protect
%!   for name = {"zel_sample_images", "zel_sample_images_shared"}
%!     [labels, ll] = feval (name{1}, {A, A}, {X, X}, {[1 1], [1 1]}, [0 1 1], {C, C},
%!                           {C, C}, {[.5 .5], [.5 .5]});
%!     assert (isequal (labels, {[C C C], [C C C]}), "%s: other labels", name{1});
%!     assert (all (isfinite (ll)), "%s: a log-likelihood is not finite", name{1});
%!   endfor
%! unwind_protect_cleanup
%!   setenv ("TOPICSEG_DUMP_FILE", old);
%!   [~, ~] = unlink (dump);
%! end_unwind_protect
