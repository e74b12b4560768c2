## Thousands of calls of every plug-in, valid and refused, must not make the
## process grow: each case is warmed up, then run in two blocks of 3000
## calls, and the smaller growth of the resident set (VmRSS in
## /proc/self/status) must stay below 96 kB, 32 bytes a call. A block that
## a call leaks into grows by at least the leaked bytes times 3000, in both
## blocks; the allocator's own noise shows in at most one.
## The calls log nothing, and the multi-image plug-ins dump to a file of
## this test's own.

%!function kb = resident_kb ()
%!  status = fileread ("/proc/self/status");
%!  kb = str2double (regexp (status, 'VmRSS:\s*(\d+)', "tokens", "once"){1});
%!endfunction

## Calls F with ARGS, asking for NOUT outputs; a refusal must carry the
## expected text.
%!function call_once (f, nout, args, refusal)
%!  try
%!    out = cell (1, nout);
%!    [out{:}] = f (args{:});
%!  catch err
%!    if (isempty (refusal) || isempty (strfind (err.message, refusal)))
%!      rethrow (err);
%!    endif
%!    return;
%!  end_try_catch
%!  if (! isempty (refusal))
%!    error ("the call succeeded; expected: %s", refusal);
%!  endif
%!endfunction

## The growth in kB over COUNT calls, the smaller of two blocks.
%!function kb = growth (f, nout, args, refusal, count)
%!  for i = 1:200
%!    call_once (f, nout, args, refusal);
%!  endfor
%!  blocks = zeros (1, 2);
%!  for b = 1:2
%!    before = resident_kb ();
%!    for i = 1:count
%!      call_once (f, nout, args, refusal);
%!    endfor
%!    blocks(b) = resident_kb () - before;
%!  endfor
%!  kb = min (blocks);
%!endfunction

## Sets the environment variable NAME to VALUE and returns a cleanup that
## puts back what it was (other test files may run in this process).
%!function restore = set_variable (name, value)
%!  old = getenv (name);
%!  setenv (name, value);
%!  if (isempty (old))
%!    restore = onCleanup (@() unsetenv (name));
%!  else
%!    restore = onCleanup (@() setenv (name, old));
%!  endif
%!endfunction

## Each case: a name, the plug-in, the outputs asked for, the inputs and the
## expected refusal ("" for a valid call).
%!function check_cases (cases)
%!  dump_dir = tempname ();
%!  mkdir (dump_dir);
%!  restore_dump = set_variable ("TOPICSEG_DUMP_FILE", fullfile (dump_dir, "state.dat"));
%!  restore_log = set_variable ("TOPICSEG_LOG", "quiet");
%!  grown = {};
%!  unwind_protect
%!    for c = 1:rows (cases)
%!      [name, f, nout, args, refusal] = cases{c, :};
%!      kb = growth (f, nout, args, refusal, 3000);
%!      if (kb >= 96)
%!        grown{end+1} = sprintf ("%s: %d kB", name, kb);
%!      endif
%!    endfor
%!  unwind_protect_cleanup
%!    confirm_recursive_rmdir (false, "local");
%!    rmdir (dump_dir, "s");
%!  end_unwind_protect
%!  assert (isempty (grown), "grew: %s", strjoin (grown, "; "));
%!endfunction

%!shared A1, A2, X1, X2, words1, words2, quiet
%! quiet = quiet_plugins ();
%! A1 = [1 .9 .2 .1; .9 1 .1 .2; .2 .1 1 .8; .1 .2 .8 1];
%! A2 = [1 .7; .7 1];
%! X1 = [1 2; 2 1; 5 6; 6 5];
%! X2 = [1 1; 2 2];
%! words1 = [1; 2; 2; 3];
%! words2 = [3; 1];

%!test
%! cases = {
%!   "valid, dense", @zel_sample_image, 3, {A1, X1, [1 1], [1 2], [], [], [.5 .5], [], 0, 0, 7}, ""
%!   "valid, sparse, NI a range", @zel_sample_image, 2, {sparse(A1), [], [1 1], 1:2}, ""
%!   "refused by the check", @zel_sample_image, 1, {A1, [], [1 1]}, "Wrong number of inputs."
%!   "refused by a range's shape", @zel_sample_image, 1, {A1, [], 1:3, [1 1; 1 1]}, "NI must be a vector or a scalar"
%!   "refused at set-up", @zel_sample_image, 1, {A1, [], [1 1], 1, [1; 2; 3; 4]}, "Invalid label in vector C"
%! };
%! check_cases (cases);

%!test
%! for name = {"zel_sample_images", "zel_sample_images_shared"}
%!   f = str2func (name{1});
%!   valid = {{A1, A2}, {X1, X2}, {[1 1], [1 1]}, 1:2, {[], []}, {[], []}, ...
%!            {[.5 .5], [.5 .5]}, {words1, words2}, {3, 3}, {.5, .5}, {1, 2}};
%!   wrong_image = valid;
%!   wrong_image{5} = {[], [1; 2; 3]};
%!   wrong_topics = valid;
%!   wrong_topics{3} = {[1 1], [1 1 1]};
%!   wrong_topics{7} = {[.5 .5], [.5 .5 .5]};
%!   cases = {
%!     [name{1} ", valid"], f, 4, valid, ""
%!     [name{1} ", refused by the cell check"], f, 1, {{A1, A2}, {[]}, {[1 1]}, 1}, "Incoherent dimension of the cell array"
%!     [name{1} ", refused by an image's check"], f, 1, wrong_image, "The (column) vector C must have N elements"
%!     [name{1} ", refused at set-up"], f, 1, wrong_topics, "All images must have the same number of topics"
%!   };
%!   check_cases (cases);
%! endfor

%!test
%! valid = {{A1, A2}, {[], []}, {[1 1], [1 1]}, [1 2], {[], []}, {[], []}, ...
%!          {[0 0], [0 0]}, {words1, words2}, {3, 3}, {.5, .5}, {1, 2}};
%! no_words = valid;
%! no_words{8} = {[], []};
%! cases = {
%!   "lda, valid", @zel_sample_images_lda, 4, valid, ""
%!   "lda, refused by the cell check", @zel_sample_images_lda, 1, {{A1, A2}, {[], []}, {[1 1], [1 1]}, 1, A1}, "must be a cell array"
%!   "lda, refused in the sweep", @zel_sample_images_lda, 1, no_words, "Not using the visual words in LDA sampler"
%! };
%! check_cases (cases);

%!test
%! D = [0 1 2; 1 0 3; 2 3 0];
%! cases = {
%!   "affinity, dense", @neighbour_affinity, 5, {D, 1}, ""
%!   "affinity, sparse", @neighbour_affinity, 5, {sparse(D), 1}, ""
%!   "affinity, refused k", @neighbour_affinity, 2, {D, 3}, "k must lie in 0..N-1"
%!   "counts, valid", @topic_word_counts, 1, {words1, [1; 1; 2; 2], 3, 2}, ""
%!   "counts, refused", @topic_word_counts, 1, {words1, [1; 1; 2; 2], 3, 1}, "at least two topics"
%! };
%! check_cases (cases);

## Refusals of what only a real host passes: complex and N-d arrays.
%!test
%! cases = {
%!   "sampler, complex A", @zel_sample_image, 1, {A1 * 1i, [], [1 1], 1}, "must be real"
%!   "sampler, N-d alpha", @zel_sample_image, 1, {A1, [], ones(1, 2, 2), 1}, "more than two dimensions"
%!   "images, complex X", @zel_sample_images, 1, {{A1, A2}, {X1, X2 * 1i}, {[1 1], [1 1]}, 1}, "must be real"
%!   "affinity, N-d", @neighbour_affinity, 1, {cat(3, A1, A1), 1}, "two dimensions"
%! };
%! check_cases (cases);
