## Tests of zel_sample_images, called as a user calls it. Several blocks
## write, plant or remove /tmp/sample_stater.dat, the plug-ins' one dump
## path, so this file must not run beside another multi-image test.

## Two images of 4 and 2 sites, K = 2, V = 3, with the given sweep schedule
## and seeds, as the 11 inputs of a call.
%!function in = two_images (NI, seeds)
%!  A1 = [1 .9 .2 .1; .9 1 .1 .2; .2 .1 1 .8; .1 .2 .8 1];
%!  A2 = [1 .7; .7 1];
%!  in = {{A1, A2}, {[], []}, {[1 1], [1 1]}, NI, {[], []}, {[], []}, ...
%!        {[0 0], [0 0]}, {[1; 2; 2; 3], [3; 1]}, {3, 3}, {.5, .5}, seeds};
%!endfunction

## What a child Octave running CODE writes to standard error.
%!function [err, status] = child_stderr (code)
%!  [err, status] = child_octave_stderr (code, "zel_sample_images");
%!endfunction

## The lines of a text, empty ones kept.
%!function lines = text_lines (text)
%!  lines = strsplit (text, "\n", "CollapseDelimiters", false);
%!endfunction

## The temporary names the dump is written through.
%!function names = dump_drafts ()
%!  names = glob ("/tmp/sample_stater.dat.??????");
%!endfunction

%!function remove_dump ()
%!  path = "/tmp/sample_stater.dat";
%!  [~, err] = lstat (path);
%!  if (err == 0)
%!    if (isfolder (path) && ! S_ISLNK (lstat (path).mode))
%!      rmdir (path);
%!    else
%!      unlink (path);
%!    endif
%!  endif
%!endfunction

## ---- Argument checks, in the order they run ----------------------------

%!shared A1, A2, quiet
%! quiet = quiet_plugins ();
%! A1 = [1 .9 .2 .1; .9 1 .1 .2; .2 .1 1 .8; .1 .2 .8 1];
%! A2 = [1 .7; .7 1];

%!error <Wrong number of inputs\.> z = zel_sample_images ({1}, {[]}, {[1 1]})
%!error <Wrong number of inputs\.> in = two_images (0, {1, 2}); z = zel_sample_images (in{:}, {1, 2})
## Any input but NI that is not a cell array, before any per-image test and
## before the shapes of the cell arrays are compared.
%!error <The input of the list sampler must be a cell array> z = zel_sample_images (A1, {[]}, {[1 1]}, 0)
%!error <The input of the list sampler must be a cell array> z = zel_sample_images ({A1}, {[]}, [1 1], 0)
%!error <The input of the list sampler must be a cell array> z = zel_sample_images ({A1, A2}, {[]}, {[1 1]}, 0, [])
%!error <The input of the list sampler must be a cell array> in = two_images (0, {1, 2}); in{11} = 1; z = zel_sample_images (in{:})
%!error <Incoherent dimension of the cell array> z = zel_sample_images ({A1, A2}, {[], []}, {[1 1]}, 0)
%!error <Incoherent dimension of the cell array> in = two_images (0, {1, 2}); in{9} = {3}; z = zel_sample_images (in{:})
## J is the column count of input 1: a 2x1 cell is one image, not a row.
%!error <The cell array must be a row \(1xNI\)> z = zel_sample_images ({A1; A2}, {[]; []}, {[1 1]; [1 1]}, 0)
%!error <The cell array must be a row \(1xNI\)> z = zel_sample_images ({A1}, {[]; []}, {[1 1]}, 0)
## NI passes the cell tests and is refused by the per-image check.
%!error <Input argument not of class double> z = zel_sample_images ({A1}, {[]}, {[1 1]}, {0})
## The per-image checks apply to every image; here only the second fails.
%!error <The affinity matrix A is not square> z = zel_sample_images ({A1, ones(2, 3)}, {[], []}, {[1 1], [1 1]}, 0)
%!error <The hyperparameter alpha must be a vector> z = zel_sample_images ({A1, A2}, {[], []}, {[1 1], 1}, 0)
%!error <The \(column\) vector C must have N elements> z = zel_sample_images ({A1, A2}, {[], []}, {[1 1], [1 1]}, 0, {[], [1; 2; 1]})
%!error <Not enough inputs for the visual words> in = two_images (0, {1, 2}); z = zel_sample_images (in{1:8})
%!error <NI must hold numbers of sweeps> z = zel_sample_images ({A1, A2}, {[], []}, {[1 1], [1 1]}, [1 -1])

## No images at all: nothing to size the shared table from.
%!error <The cell arrays must hold at least one image> z = zel_sample_images (cell (1, 0), cell (1, 0), cell (1, 0), 0)

## ---- Images that cannot share one table, refused before any sweep ------

%!error <All images must have the same number of topics> z = zel_sample_images ({A1, A2}, {[], []}, {[1 1], [1 1 1]}, 1)
%!error <All images must have the same dictionary size V> in = two_images (1, {1, 2}); in{9} = {3, 4}; z = zel_sample_images (in{:})
%!error <When the first image has visual words, every image must have them> in = two_images (1, {1, 2}); in{8} = {[1; 2; 2; 3], []}; z = zel_sample_images (in{:})
## 2 topics times 2^31 words would be a table of 2^32 counts.
%!error <The word-by-topic table is too large> in = two_images (1, {1, 2}); in{9} = {2^31, 2^31}; z = zel_sample_images (in{:})
## A first image without words attaches no table: the later image's first
## resampled site finds none. Without a sweep the call completes.
%!error <Trying to use visual words, but the topic tables are not ready> in = two_images (1, {1, 2}); in{8} = {[], [3; 1]}; z = zel_sample_images (in{:})
%!test
%! in = two_images ([0 0], {1, 2});
%! in{8} = {[], [3; 1]};
%! [z, ll, s, T] = zel_sample_images (in{:});
%! assert (size (z{2}), [2 2]);
%! assert (T, zeros (3, 2));

## A setter's error reaches the caller as its text, and the call after it
## works as usual.
%!test
%! in = two_images (1, {1, 2});
%! in{3} = {[1 1], [1 -1]};
%! try
%!   z = zel_sample_images (in{:});
%! catch e
%!   assert (e.message, "zel_sample_images: The Dirichlet hyperparameter alpha must be non-negative");
%! end_try_catch
%! z = zel_sample_images (two_images (1, {1, 2}){:});
%! assert (size (z), [1 2]);

## ---- Outputs ------------------------------------------------------------

## One image in 1x1 cells.
%!test
%! [z, ll, s, T] = zel_sample_images ({A2}, {[]}, {[1 1]}, [0 2 1], {[2; 1]}, ...
%!                                    {[]}, {[0 0]}, {[3; 3]}, {3}, {.5}, {41});
%! assert (iscell (z));
%! assert (size (z), [1 1]);
%! assert (size (z{1}), [2 3]);
%! assert (z{1}(:, 1), [2; 1]);    # NI(1) = 0 collects the initial labels
%! assert (all (ismember (z{1}(:), [1 2])));
%! assert (size (ll), [1 3]);
%! assert (iscell (s));
%! assert (size (s), [1 1]);
%! assert (s{1}, 41);
%! assert (size (T), [3 2]);
%! assert (T(3, :), sum (z{1}(:, end) == [1 2]));

## Two images with words: the returned table counts the final labels of
## both images, as topic_word_counts does for each image (transposed).
%!test
%! in = two_images ([2 3 1], {5, 6});
%! [z, ll, s, T] = zel_sample_images (in{:});
%! assert (size (z), [1 2]);
%! assert (size (z{1}), [4 3]);
%! assert (size (z{2}), [2 3]);
%! assert ([s{:}], [5 6]);
%! assert (size (ll), [1 3]);
%! assert (all (isfinite (ll)));
%! expected = topic_word_counts (in{8}{1}, z{1}(:, end), 3, 2) ...
%!          + topic_word_counts (in{8}{2}, z{2}(:, end), 3, 2);
%! assert (T, expected');
%! assert (sum (T(:)), 6);

## The same seeds repeat the run; the seeds of a run without seed inputs
## repeat it too.
%!test
%! [z1, ll1] = zel_sample_images (two_images ([3 3], {7, 8}){:});
%! [z2, ll2] = zel_sample_images (two_images ([3 3], {7, 8}){:});
%! assert (isequal (z1, z2) && isequal (ll1, ll2));
%! in = two_images ([3 3], {7, 8});
%! [z3, ~, s] = zel_sample_images (in{1:10});
%! [z4, ~, s4] = zel_sample_images (in{1:10}, s);
%! assert (isequal (z3, z4) && isequal (s, s4));

## Without word inputs: no table is used, output 4 is 0-by-K, and the
## log-likelihood is still one finite number per sample.
%!test
%! [z, ll, s, T] = zel_sample_images ({A1, A2}, {[], []}, {[1 1], [1 1]}, [1 2], ...
%!                                    {[], []}, {[], []}, {[0 0], [0 0]});
%! assert (size (T), [0 2]);
%! assert (size (ll), [1 2]);
%! assert (all (isfinite (ll)));
%! assert (all (cellfun (@(x) all (ismember (x(:), [1 2])), z)));

## An empty NI takes no sample.
%!test
%! [z, ll, s, T] = zel_sample_images (two_images ([], {1, 2}){:});
%! assert (size (z{1}), [4 0]);
%! assert (size (z{2}), [2 0]);
%! assert (size (ll), [1 0]);
%! assert ([s{:}], [1 2]);
%! assert (sum (T(:)), 6);  # the initial labels are counted

## ---- Standard error -------------------------------------------------------

## The whole trace of a two-image call, in order, with a progress display
## per sample: 51 stars when the sweeps are done, none for NI = 0.
%!test
%! [err, status] = child_stderr (["A1 = [1 .9 .2 .1; .9 1 .1 .2; .2 .1 1 .8; .1 .2 .8 1];" ...
%!   "z = zel_sample_images ({A1, [1 .7; .7 1]}, {[], []}, {[1 1], [1 1]}, [3 0 2], {[], []}, {[], []}," ...
%!   "{[0 0], [0 0]}, {[1; 2; 2; 3], [3; 1]}, {3, 3}, {.5, .5}, {5, 6});"]);
%! assert (status, 0);
%! lines = text_lines (err);
%! expected = {"Arguments OK", "Setting up sampler 1", "Setting up sampler 2", ...
%!             "All samplers are (almost) ready", "2 topics, and 3 visual words", ...
%!             "The topic tables are ready", "Read hyperparameters", ...
%!             "Memory reserved for output results", "", "Start the sampler"};
%! at = 0;
%! for i = 1:numel (expected)
%!   next = find (strcmp (lines(at+1:end), expected{i}), 1);
%!   assert (! isempty (next), "missing or out of order: '%s'", expected{i});
%!   at += next;
%! endfor
%! scale = "|----|----|----|----|----|----|----|----|----|----|";
%! header = "0%   10   20   30   40   50   60   70   80   90   100%";
%! rest = lines(at+1:end);
%! assert (rest(1:4), {"", header, scale, repmat("*", 1, 51)});
%! assert (! isempty (regexp (rest{5}, '^Collected sample 1/3\. Number of iterations 3\. Total time: [0-9.e-]+$', "once")));
%! assert (rest(6:8), {"", header, scale});
%! assert (! isempty (regexp (rest{9}, '^Collected sample 2/3\. Number of iterations 0\. Total time: ', "once")));
%! assert (rest(10:13), {"", header, scale, repmat("*", 1, 51)});
%! assert (! isempty (regexp (rest{14}, '^Collected sample 3/3\. Number of iterations 2\. Total time: ', "once")));
%! assert (numel (strfind (err, "Warning")), 0);

## Words 1 to 7 of V = 10 in use: 3 unused, the largest used is 6 (0-based);
## the warnings come before the tables are reported ready.
%!test
%! err = child_stderr (["z = zel_sample_images ({eye(4), eye(3)}, {[], []}, {[1 1], [1 1]}, 0," ...
%!   "{[], []}, {[], []}, {[0 0], [0 0]}, {[1; 2; 3; 4], [5; 7; 6]}, {10, 10}, {.5, .5});"]);
%! lines = text_lines (err);
%! at = find (strcmp (lines, "2 topics, and 10 visual words"));
%! assert (lines(at+1:at+3), {"Warning: 3 of the 10 visual words are not used", ...
%!                            "Warning: max visual word label: 6", ...
%!                            "The topic tables are ready"});

## Without word inputs the patches are not used.
%!test
%! err = child_stderr ("z = zel_sample_images ({eye(2)}, {[]}, {[1 1]}, 0);");
%! lines = text_lines (err);
%! at = find (strcmp (lines, "2 topics, and 0 visual words"));
%! assert (lines(at+1:at+2), {"Not using the patches", "Read hyperparameters"});

## ---- The dump file --------------------------------------------------------

## Third sample of two images with 4 and 2 sites, labels known from C.
%!test
%! remove_dump ();
%! in = two_images ([0 0 0], {1, 2});
%! in{5} = {[1; 3; 3; 2], [2; 1]};
%! in{3} = {[1 1 1], [1 1 1]};
%! in{7} = {[0 0 0], [0 0 0]};
%! z = zel_sample_images (in{:});
%! assert (fileread ("/tmp/sample_stater.dat"), "3\n2\n4 0 2 2 1 \n2 1 0 \n");
%! ## The permissions of any new file, not those of a private temporary.
%! probe = tempname ();
%! fclose (fopen (probe, "w"));
%! expected = bitand (stat (probe).mode, 511);
%! delete (probe);
%! assert (bitand (stat ("/tmp/sample_stater.dat").mode, 511), expected);

## After S samples it holds the last one, as the collected labels minus 1.
%!test
%! in = two_images ([1 1 1 1 1], {3, 4});
%! z = zel_sample_images (in{:});
%! lines = text_lines (fileread ("/tmp/sample_stater.dat"));
%! assert (lines{1}, "5");
%! assert (lines{2}, "2");
%! assert (lines{3}, sprintf ("4 %s", sprintf ("%d ", z{1}(:, end) - 1)));
%! assert (lines{4}, sprintf ("2 %s", sprintf ("%d ", z{2}(:, end) - 1)));

## A call with no samples leaves the file alone.
%!test
%! fid = fopen ("/tmp/sample_stater.dat", "w");
%! fputs (fid, "marker\n");
%! fclose (fid);
%! z = zel_sample_images (two_images ([], {1, 2}){:});
%! assert (fileread ("/tmp/sample_stater.dat"), "marker\n");
%! remove_dump ();

## A symbolic link planted at the path is replaced, never followed.
%!test
%! remove_dump ();
%! target = tempname ();
%! fid = fopen (target, "w");
%! fputs (fid, "not yours\n");
%! fclose (fid);
%! unwind_protect
%!   symlink (target, "/tmp/sample_stater.dat");
%!   z = zel_sample_images (two_images (0, {1, 2}){:});
%!   assert (fileread (target), "not yours\n");
%!   assert (! S_ISLNK (lstat ("/tmp/sample_stater.dat").mode));
%!   assert (strncmp (fileread ("/tmp/sample_stater.dat"), "1\n2\n", 4));
%! unwind_protect_cleanup
%!   delete (target);
%!   remove_dump ();
%! end_unwind_protect

## A name that cannot be replaced fails the call, and no temporary file is
## left behind.
%!test
%! remove_dump ();
%! before = dump_drafts ();
%! mkdir ("/tmp/sample_stater.dat");
%! unwind_protect
%!   try
%!     z = zel_sample_images (two_images (0, {1, 2}){:});
%!     error ("the call should have failed");
%!   catch e
%!     ## The fixed sentence first, then which file and why.
%!     assert (e.message, ["zel_sample_images: Unable to open tmp files to save the sampler state: " ...
%!             "cannot replace /tmp/sample_stater.dat: Is a directory"]);
%!   end_try_catch
%!   assert (dump_drafts (), before);
%!   assert (isfolder ("/tmp/sample_stater.dat"));
%! unwind_protect_cleanup
%!   rmdir ("/tmp/sample_stater.dat");
%! end_unwind_protect

## ---- Help -------------------------------------------------------------------

%!test
%! text = evalc ("help zel_sample_images");
%! assert (! isempty (strfind (text, "[LABELS, LL, SEEDS, COUNTS] = zel_sample_images(...)")));
%! assert (! isempty (strfind (text, "/tmp/sample_stater.dat")));
