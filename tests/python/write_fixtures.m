## Writes what the Octave plug-ins of this build return for a table of
## cases, for the Python package's bit-identity tests:
##   octave-cli --no-history write_fixtures.m MEX_DIR OUT_DIR
## One MAT file (-v7) per case in OUT_DIR, holding
##   plugin   the plug-in called
##   args     its inputs (a cell)
##   nout     the number of outputs requested
##   outputs  what it returned (a cell), or {} when it failed
##   message  the error's text without the plug-in's name, or ""
##   log      the call's log lines (TOPICSEG_LOG), a char row
##   dump     the dump file after a multi-image call, or ""
crash_dumps_octave_core (false);
args = argv ();
mex_dir = args{1};
out_dir = args{2};
addpath (mex_dir);
if (! isfolder (out_dir))
  mkdir (out_dir);
endif

1;

## Sites in `blocks` groups with 2-D features around the groups' centres:
## the features, the group of each site, dense affinities exp(-d^2 / 2).
function [X, group, A] = blocky_image (n, blocks, state)
  rand ("state", state);
  randn ("state", state);
  group = mod ((0:n-1)', blocks) + 1;
  centres = 2.5 * [cos(2*pi*(1:blocks)'/blocks), sin(2*pi*(1:blocks)'/blocks)];
  X = centres(group, :) + randn (n, 2);
  d2 = sum (X.^2, 2) + sum (X.^2, 2)' - 2 * (X * X');
  A = exp (-max (d2, 0) / 2);
endfunction

## The affinities below `floor` dropped, as a sparse matrix.
function S = sparsified (A, floor)
  A(A < floor) = 0;
  S = sparse (A);
endfunction

## Words 1..V that follow the groups, with some noise.
function w = group_words (group, V, state)
  rand ("state", state);
  w = mod (2 * group + (rand (numel (group), 1) < 0.3) - 1, V) + 1;
endfunction

## Random labels 1..K.
function C = random_labels (n, K, state)
  rand ("state", state);
  C = floor (rand (n, 1) * K) + 1;
endfunction

function remove_if_present (file)
  if (exist (file, "file"))
    delete (file);
  endif
endfunction

function c = sampler_case (name, plugin, nout, varargin)
  c = struct ("name", name, "plugin", plugin, "nout", nout, "args", {varargin});
endfunction

[X1, g1, A1] = blocky_image (40, 3, 1);
[X2, g2, A2] = blocky_image (30, 3, 2);
S1 = sparsified (A1, 0.2);
S2 = sparsified (A2, 0.2);
w1 = group_words (g1, 6, 3);
w2 = group_words (g2, 6, 4);
si1 = zeros (40, 1);
si1([1 5 9]) = [1; 2; 3];
## Every value of 0 or less leaves its site free, a fraction too.
si_free = si1;
si_free([2 3 7]) = [-0.5; -3; -0.25];
K3 = ones (1, 3);
off = zeros (1, 3);
lam = [0.4 0.2 0.3];

cases = {
  ## One image: dense and sparse, with and without each term.
  sampler_case("image_dense", "zel_sample_image", 3, A1, [], K3, [2 1 3], [], [], off, [], 0, 0, 11)
  sampler_case("image_sparse", "zel_sample_image", 3, S1, [], K3, [2 1 3], [], [], off, [], 0, 0, 11)
  sampler_case("image_dense_gaussian", "zel_sample_image", 3, A1, X1, K3, [2 2], random_labels(40, 3, 5), [], lam, [], 0, 0, 12)
  sampler_case("image_sparse_gaussian_pinned", "zel_sample_image", 3, S1, X1, [1 2 3], [1 3], [], si1, lam, [], 0, 0, 13)
  sampler_case("image_init_pinned", "zel_sample_image", 3, A1, [], [2 1 1], [3 1], random_labels(40, 3, 6), si1, off, [], 0, 0, 14)
  sampler_case("image_zero_sweeps", "zel_sample_image", 3, A1, [], K3, [0 2 0], [], [], off, [], 0, 0, 15)
  sampler_case("image_no_samples", "zel_sample_image", 3, A1, [], K3, zeros(1, 0), [], [], off, [], 0, 0, 16)
  sampler_case("image_seed_wraps", "zel_sample_image", 3, S2, [], K3, 2, [], [], off, [], 0, 0, -1)
  sampler_case("image_seed_low_bits", "zel_sample_image", 3, S2, [], K3, 2, [], [], off, [], 0, 0, 2^32 + 5)
  sampler_case("image_seed_lowest", "zel_sample_image", 3, S2, [], K3, 2, [], [], off, [], 0, 0, -2^63)
  sampler_case("image_pinned_free_fractions", "zel_sample_image", 3, A1, [], K3, [2 1], [], si_free, off, [], 0, 0, 18)
  sampler_case("image_eta_warning", "zel_sample_image", 3, A2, [], K3, 1, [], [], off, [], 0, 0.5, 17)
  ## Its failures, reported with the plug-in's own texts.
  sampler_case("image_error_label", "zel_sample_image", 3, A2, [], K3, 1, [1; zeros(29, 1)], [], off, [], 0, 0, 1)
  sampler_case("image_error_words", "zel_sample_image", 3, A2, [], K3, 1, [], [], off, w2, 6, 0.5, 1)
  sampler_case("image_error_lgamma", "zel_sample_image", 3, A2, [], [0 1 1], 1, [], [], off, [], 0, 0, 1)
  sampler_case("image_error_square", "zel_sample_image", 3, ones(3, 2), [], K3, 1, [], [], off, [], 0, 0, 1)
  ## Several images sharing the word table.
  sampler_case("images_words_dense", "zel_sample_images", 4, {A1, A2}, {[], []}, {K3, K3}, [2 2 1], {[], []}, {[], []}, {off, off}, {w1, w2}, {6, 6}, {0.5, 0.5}, {21, 22})
  sampler_case("images_words_sparse_gaussian", "zel_sample_images", 4, {S1, S2}, {X1, X2}, {K3, [1 1 2]}, [1 2], {random_labels(40, 3, 7), []}, {[], []}, {lam, [0 0.5 0]}, {w1, w2}, {6, 6}, {0.3, 0.3}, {23, 24})
  sampler_case("images_one", "zel_sample_images", 4, {S1}, {[]}, {K3}, [1 1 1], {[]}, {[]}, {off}, {w1}, {6}, {1}, {25})
  sampler_case("images_no_words", "zel_sample_images", 4, {A1, S2}, {[], []}, {K3, K3}, [2 1], {[], []}, {si1, []}, {off, off}, {[], []}, {0, 0}, {0, 0}, {26, 27})
  sampler_case("images_seed_lowest_pinned_free_fractions", "zel_sample_images", 4, {A1, S2}, {[], []}, {K3, K3}, [2 1], {[], []}, {si_free, []}, {off, off}, {[], []}, {0, 0}, {0, 0}, {-2^63, 27})
  sampler_case("images_unused_words", "zel_sample_images", 4, {A1, A2}, {[], []}, {K3, K3}, 1, {[], []}, {[], []}, {off, off}, {w1, w2}, {10, 10}, {0.5, 0.5}, {28, 29})
  sampler_case("images_error_topics", "zel_sample_images", 4, {A1, A2}, {[], []}, {K3, [1 1]}, 1, {[], []}, {[], []}, {off, [0 0]}, {w1, w2}, {6, 6}, {0.5, 0.5}, {1, 2})
  ## The topic model over the words alone.
  sampler_case("lda_two", "zel_sample_images_lda", 4, {A1, A2}, {[], []}, {K3, K3}, [3 2], {[], []}, {[], []}, {off, off}, {w1, w2}, {6, 6}, {0.5, 0.5}, {31, 32})
  sampler_case("lda_one_sparse_pinned", "zel_sample_images_lda", 4, {S1}, {[]}, {[1 2 1]}, [2 2], {random_labels(40, 3, 8)}, {si1}, {off}, {w1}, {6}, {0.2}, {33})
  sampler_case("lda_error_no_words", "zel_sample_images_lda", 4, {A1}, {[]}, {K3}, 1, {[]}, {[]}, {off}, {[]}, {0}, {0}, {34})
};

## The tools.
[Xd, ~, ~] = blocky_image (30, 3, 9);
D = sqrt (max (sum (Xd.^2, 2) + sum (Xd.^2, 2)' - 2 * (Xd * Xd'), 0));
D(1:31:end) = 0;
## Each site's 4 nearest other sites, the last site with none, the one
## before with a single neighbour.
Dk = sparse (30, 30);
for c = 1:28
  [~, order] = sort (D(:, c));
  Dk(order(2:5), c) = D(order(2:5), c);
endfor
Dk(1, 29) = D(1, 29);
lab = random_labels (30, 3, 10);
cases = [cases; {
  sampler_case("affinity_dense", "neighbour_affinity", 5, D, 2)
  sampler_case("affinity_dense_k0", "neighbour_affinity", 2, D, 0)
  sampler_case("affinity_sparse", "neighbour_affinity", 5, Dk, 3)
  sampler_case("affinity_empty", "neighbour_affinity", 1, zeros(0, 0), 1)
  sampler_case("affinity_error_k", "neighbour_affinity", 2, D, 30)
  sampler_case("counts", "topic_word_counts", 1, group_words(lab, 5, 11), lab, 5, 3)
  sampler_case("counts_samples", "topic_word_counts", 1, group_words(lab, 5, 12), [lab, random_labels(30, 3, 13)], 5, 3)
  sampler_case("counts_error_V", "topic_word_counts", 1, group_words(lab, 5, 11), lab, 1, 3)
}];

log_file = fullfile (out_dir, "call.log");
dump_file = fullfile (out_dir, "call.dump");
setenv ("TOPICSEG_LOG", log_file);
setenv ("TOPICSEG_DUMP_FILE", dump_file);
for i = 1:numel (cases)
  c = cases{i};
  plugin = c.plugin;
  args = c.args;
  nout = c.nout;
  outputs = {};
  message = "";
  remove_if_present (log_file);
  remove_if_present (dump_file);
  try
    [outputs{1:nout}] = feval (plugin, args{:});
  catch err
    outputs = {};
    message = regexprep (err.message, ["^" plugin ": "], "");
  end_try_catch
  log = "";
  if (exist (log_file, "file"))
    log = fileread (log_file);
  endif
  dump = "";
  if (exist (dump_file, "file"))
    dump = fileread (dump_file);
  endif
  save ("-v7", fullfile (out_dir, [c.name ".mat"]), "plugin", "args", "nout", ...
        "outputs", "message", "log", "dump");
endfor
remove_if_present (log_file);
remove_if_present (dump_file);
printf ("%d fixtures written to %s\n", numel (cases), out_dir);
