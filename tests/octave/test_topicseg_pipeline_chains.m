## The "chains" step of topicseg_pipeline against the zel_sample_images
## calls of its seeds one after the other: the same outputs bit for bit
## whatever TOPICSEG_THREADS, the same log file, stars and all, the same
## dump file at the end; a failed chain gives its text and the others go on.

## J images of random affinities, observations and, when WITH_WORDS, words:
## the first 10 inputs of zel_sample_images.
%!function in = list_inputs (J, with_words)
%!  rand ("state", 3);
%!  one = @(value) repmat ({value}, 1, J);
%!  A = X = words = cell (1, J);
%!  for j = 1:J
%!    N = 20 + 5 * j;
%!    a = rand (N);
%!    A{j} = (a + a.') / 2;
%!    X{j} = rand (N, 3);
%!    words{j} = floor (5 * rand (N, 1)) + 1;
%!  endfor
%!  if (with_words)
%!    word_inputs = {words, one(5), one(0.5)};
%!  else
%!    word_inputs = {one([]), one(0), one(0)};
%!  endif
%!  in = {A, X, one([1 1 1]), [5 2 2], one([]), one([]), one([0.1 0.1 0.1]), ...
%!        word_inputs{:}};
%!endfunction

## The serial call of one chain, or its error text.
%!function [out, text] = serial_chain (in, seed)
%!  out = cell (1, 4);
%!  text = "";
%!  try
%!    [out{:}] = zel_sample_images (in{:}, repmat ({seed}, 1, numel (in{1})));
%!  catch err
%!    text = regexprep (err.message, '^zel_sample_images: ', '');
%!  end_try_catch
%!endfunction

## Sets the environment variables NAME, VALUE, ... until GUARD is cleared.
%!function guard = environment (varargin)
%!  names = varargin(1:2:end);
%!  saved = cellfun (@getenv, names, "uniformoutput", false);
%!  for i = 1:numel (names)
%!    setenv (names{i}, varargin{2 * i});
%!  endfor
%!  guard = onCleanup (@() cellfun (@setenv, names, saved));
%!endfunction

%!function text = without_times (text)
%!  text = regexprep (text, 'Total time: \S+', 'Total time:');
%!endfunction

## Every chain is its serial call, for 1, 2, 3 and 8 threads, one image or
## two, with words and without.
%!test
%! dump = [tempname() ".dat"];
%! guard = environment ("TOPICSEG_LOG", "quiet", "TOPICSEG_DUMP_FILE", dump);
%! seeds = [4 5 6];
%! for J = 1:2
%!   for with_words = [false true]
%!     in = list_inputs (J, with_words);
%!     serial = cell (1, 3);
%!     for c = 1:3
%!       serial{c} = serial_chain (in, seeds(c));
%!     endfor
%!     for threads = {"1", "2", "3", "8"}
%!       setenv ("TOPICSEG_THREADS", threads{1});
%!       [labels, loglik, seed_out, table, errors] = topicseg_pipeline ("chains", seeds, in{:});
%!       setenv ("TOPICSEG_THREADS", "");
%!       assert (errors, {"", "", ""});
%!       for c = 1:3
%!         assert (isequal ({labels{c}, loglik{c}, seed_out{c}, table{c}}, serial{c}),
%!                 sprintf ("chain %d of %d images, words %d, %s threads", c, J,
%!                          with_words, threads{1}));
%!       endfor
%!     endfor
%!   endfor
%! endfor
%! delete (dump);

## The log file holds every chain's lines in chain order, as the serial
## calls write them, and the dump file ends with the last chain's state.
%!test
%! in = list_inputs (2, true);
%! files = {[tempname() ".log"], [tempname() ".log"]};
%! dumps = {[tempname() ".dat"], [tempname() ".dat"]};
%! unwind_protect
%!   guard = environment ("TOPICSEG_LOG", files{1}, "TOPICSEG_DUMP_FILE", dumps{1},
%!                        "TOPICSEG_THREADS", "3");
%!   topicseg_pipeline ("chains", [1 2 3], in{:});
%!   clear guard;
%!   guard = environment ("TOPICSEG_LOG", files{2}, "TOPICSEG_DUMP_FILE", dumps{2},
%!                        "TOPICSEG_THREADS", "3");
%!   for seed = 1:3
%!     serial_chain (in, seed);
%!   endfor
%!   clear guard;
%!   together = fileread (files{1});
%!   assert (numel (strfind (together, "Start the sampler")), 3);
%!   assert (! isempty (strfind (together, "***")));
%!   assert (without_times (together), without_times (fileread (files{2})));
%!   assert (fileread (dumps{1}), fileread (dumps{2}));
%! unwind_protect_cleanup
%!   for file = [files, dumps]
%!     if (isfile (file{1}))
%!       delete (file{1});
%!     endif
%!   endfor
%! end_unwind_protect

## A chain that fails gives its text, and the others their outputs: seed
## 1 of a nearly flat photo's 2-pixel patches degenerates a topic's
## Gaussian, seed 3 does not, as in their serial calls.
%!test
%! guard = environment ("TOPICSEG_LOG", "quiet", "TOPICSEG_DUMP_FILE", [tempname() ".dat"]);
%! flat = 0.5 * ones (48, 48, 3);
%! flat(1:2, 1:2, :) = repmat (reshape ([0.9 0.2 0.2], 1, 1, 3), 2, 2);
%! [r, c] = ndgrid (0:47, 0:47);
%! sites = floor (r / 2) + 24 * floor (c / 2) + 1;
%! [X, A] = topicseg_pipeline ("prepare", reshape (flat, [], 3), 48, sites, 10, 7,
%!                             [], [], [], []);
%! in = {{A}, {X}, {[1 1 1 1]}, [20 5 5], {[]}, {[]}, {0.1 * ones(1, 4)}, {[]}, {0}, {0}};
%! seeds = [3 1 3];
%! serial = texts = cell (1, 3);
%! for c = 1:3
%!   [serial{c}, texts{c}] = serial_chain (in, seeds(c));
%! endfor
%! [labels, loglik, seed_out, table, errors] = topicseg_pipeline ("chains", seeds, in{:});
%! assert (errors, texts);
%! for c = [1 3]
%!   assert (isequal ({labels{c}, loglik{c}, seed_out{c}, table{c}}, serial{c}));
%! endfor
%! assert (texts, {"", "Determinant of the covariance matrix too small", ""});
%! assert (isempty (labels{2}) && isempty (loglik{2}) && isempty (table{2}));

%!error <the seeds must be a non-empty vector of whole numbers>
%! in = list_inputs (1, false);
%! topicseg_pipeline ("chains", [1 2.5], in{:});
%!error <chains takes the seeds and the first 10 inputs of zel_sample_images>
%! in = list_inputs (1, false);
%! topicseg_pipeline ("chains", 1, in{1:4});
%!error <Incoherent dimension of the cell array>
%! in = list_inputs (2, false);
%! in{2} = in{2}(1);
%! topicseg_pipeline ("chains", 1, in{:});
