## Tests of the demo pipeline (toolbox/demo) on two small synthetic photos of
## three flat colour regions plus noise: every picture is written, the
## regions come back as topics, and a repeated run gives the same labels and
## the same pictures.

%!shared out_dir, files, truth, first, again
%! warning ("off", "Octave:gnuplot-graphics");
%! pkg load image;
%! test_dir = fileparts (file_in_loadpath ("test_demo.m"));
%! addpath (fullfile (test_dir, "..", "..", "toolbox", "demo"));
%! out_dir = tempname ();
%! mkdir (out_dir);
%! ## Three regions on the 8-pixel grid, so that patches fit them too: a red
%! ## left block, a green top right and a blue bottom right; the second photo
%! ## is the first turned a quarter, with its own noise.
%! truth = ones (96, 96);
%! truth(1:56, 41:end) = 2;
%! truth(57:end, 41:end) = 3;
%! truth = {truth, rot90(truth)};
%! colours = [0.80 0.20 0.15; 0.25 0.70 0.30; 0.20 0.30 0.85];
%! randn ("state", 7);
%! files = cell (1, 2);
%! for j = 1:2
%!   rgb = reshape (colours(truth{j}(:), :), [size(truth{j}) 3]);
%!   rgb = min (max (rgb + 0.04 * randn (size (rgb)), 0), 1);
%!   files{j} = fullfile (out_dir, sprintf ("synthetic_%d.png", j));
%!   imwrite (im2uint8 (rgb), files{j});
%! endfor
%! run_demo = @(out, varargin) segmentation_demo ("photos", files, "out", out, ...
%!   "K", 3, "V", 20, "region_size", 8, ...
%!   "schedule", [100 50], "seed", 5, "quiet", true, varargin{:});
%! first = run_demo (fullfile (out_dir, "first"));
%! again = run_demo (fullfile (out_dir, "again"));

%!function accuracy = best_permutation_accuracy (topic_map, truth, K)
%!  ## The topics are numbered arbitrarily: score the best renaming.
%!  accuracy = 0;
%!  for renaming = perms (1:K)'
%!    accuracy = max (accuracy, mean (renaming(topic_map(:)) == truth(:)));
%!  endfor
%!endfunction

%!function bytes = file_bytes (file)
%!  fid = fopen (file, "rb");
%!  bytes = fread (fid, Inf, "uint8=>uint8");
%!  fclose (fid);
%!endfunction

## Every picture is written, under the names the summary reports.
%!test
%! expected = fullfile (out_dir, "first", {"synthetic_1_topics.png", ...
%!   "synthetic_2_topics.png", "loglik.png", "word_topics.png"});
%! assert (sort (first.files), sort (expected));
%! for f = expected
%!   info = dir (f{1});
%!   assert (numel (info), 1, sprintf ("%s is missing", f{1}));
%!   assert (info.bytes > 0);
%! endfor
%! ## The overlay is the photo and its blend side by side.
%! overlay = imread (expected{1});
%! assert (size (overlay), [96, 2 * 96 + 4, 3]);

## The three regions come back as topics, in both photos.
%!test
%! for j = 1:2
%!   assert (best_permutation_accuracy (first.topic_maps{j}, truth{j}, 3) >= 0.95);
%! endfor

## The shared table the sampler returns is the word count of the last sample
## of all photos together.
%!test
%! total = first.word_counts{1} + first.word_counts{2};
%! assert (first.table, total');
%! assert (sum (first.table(:)), first.n_sites{1} + first.n_sites{2});
%! assert (size (first.labels{1}), [first.n_sites{1}, 2]);
%! assert (size (first.loglik), [1 2]);
%! assert (all (isfinite (first.loglik)));

## The same seeds give the same labels, log-likelihoods and pictures.
%!test
%! assert (again.seeds, first.seeds);
%! assert (again.labels, first.labels);
%! assert (again.loglik, first.loglik);
%! for j = 1:numel (first.files)
%!   assert (file_bytes (again.files{j}), file_bytes (first.files{j}));
%! endfor

## Square patches instead of superpixels; the regions sit on the patch grid.
%!test
%! patches = segmentation_demo ("photos", files, "out", fullfile (out_dir, "patches"), ...
%!   "sites", "patches", "K", 3, "V", 20, "schedule", [100 50], "seed", 5, "quiet", true);
%! assert ([patches.n_sites{:}], [144 144]);
%! for j = 1:2
%!   assert (best_permutation_accuracy (patches.topic_maps{j}, truth{j}, 3) >= 0.95);
%! endfor

%!error <unknown option 'colour'> segmentation_demo ("colour", 3)
%!error <sites must be "slic" or "patches"> segmentation_demo ("sites", "grid")
%!error <cannot give 500 visual words> segmentation_demo ("photos", files(1), "out", out_dir, "V", 500)

## A leading ~ in "out" (and in a photo's name) is the home folder: the
## sampler's dump file goes there too. A run that fails takes the folder it
## made away again.
%!test
%! home = getenv ("HOME");
%! unwind_protect
%!   setenv ("HOME", out_dir);
%!   [~, photo] = fileparts (files{1});
%!   result = segmentation_demo ("photos", {files{1}, ["~/" photo ".png"]}, "out", "~/pictures",
%!                               "K", 3, "V", 20, "region_size", 8, "schedule", [5 2],
%!                               "chains", 1, "quiet", true);
%!   assert (strncmp (result.files{1}, fullfile (out_dir, "pictures"), numel (out_dir) + 9));
%!   assert (all (cellfun (@isfile, result.files)));
%!   assert (isfile (fullfile (out_dir, "pictures", "sampler_state.dat")));
%! unwind_protect_cleanup
%!   setenv ("HOME", home);
%! end_unwind_protect
%! assert (! isfolder (fullfile (pwd (), "~")));
%!test
%! fresh = fullfile (out_dir, "fresh", "deeper");
%! fail ("segmentation_demo (\"photos\", files(1), \"out\", fresh, \"V\", 500)",
%!       "cannot give 500 visual words");
%! assert (! isfolder (fresh));

## The help explains the options.
%!test
%! text = evalc ("help segmentation_demo");
%! for option = {"\"photos\"", "\"out\"", "\"sites\"", "\"K\"", "\"schedule\""}
%!   assert (! isempty (strfind (text, option{1})), option{1});
%! endfor

%!test
%! confirm_recursive_rmdir (false, "local");
%! rmdir (out_dir, "s");
