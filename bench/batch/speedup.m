## The body of bench/batch/run.sh:
##   octave-cli --no-history speedup.m MEX_DIR REPEATS
## 32 crops of 128 by 128 pixels from the photos of data/, one group each,
## segmented with the defaults and one chain (seed 1 + photo - 1), by
##   - a serial loop of topicseg_segment calls, the reference;
##   - topicseg_batch with "processes", 1 (the same loop, writing the files);
##   - parcellfun of the package parallel over the tasks with 1, 2, 4 and 8
##     processes, calling topicseg_batch for one task each (as topicseg_batch
##     itself does with "processes" above 1).
## Prints each one's least wall-clock time over REPEATS runs and its speed-up
## over the reference, and whether every result equals the reference's.
1;

function photos = crops (folder)
  sources = {"coffee.png", "chelsea.png", "tulips.png"};
  root = fileparts (fileparts (fileparts (mfilename ("fullpath"))));
  photos = cell (1, 32);
  for i = 1:32
    img = imread (fullfile (root, "data", sources{mod (i - 1, 3) + 1}));
    top = 1 + mod (37 * i, rows (img) - 127);
    left = 1 + mod (53 * i, columns (img) - 127);
    photos{i} = fullfile (folder, sprintf ("photo_%02d.png", i));
    imwrite (img(top:top+127, left:left+127, :), photos{i});
  endfor
endfunction

function seconds = least (repeats, run)
  seconds = Inf;
  for r = 1:repeats
    started = tic ();
    run ();
    seconds = min (seconds, toc (started));
  endfor
endfunction

function segs = serial_loop (photos)
  segs = cell (1, numel (photos));
  for i = 1:numel (photos)
    segs{i} = topicseg_segment (photos{i}, "seed", i, "chains", 1, "quiet", true);
  endfor
endfunction

function fresh (folder)
  if (isfolder (folder))
    confirm_recursive_rmdir (false, "local");
    rmdir (folder, "s");
  endif
endfunction

## What topicseg_batch does with "processes" above 1, here with one
## process: every task in a worker of parcellfun.
function one_worker (photos, out)
  fresh (out);
  topicseg_batch (photos, out, "tasks", "none");
  parcellfun_set_nproc (0);
  done = parcellfun (1, @(t) topicseg_batch (photos, out, "tasks", t, "processes", 1),
                     num2cell (1:numel (photos)), "VerboseLevel", 0);
  parcellfun_set_nproc (0);
  assert (all (done));
endfunction

function batch (photos, out, processes)
  fresh (out);
  assert (all (topicseg_batch (photos, out, "processes", processes)));
endfunction

function same = same_as (out, reference)
  same = true;
  for t = 1:numel (reference)
    same = same && isequal (load (fullfile (out, sprintf ("task_%04d.mat", t))).seg,
                            reference{t});
  endfor
endfunction

crash_dumps_octave_core (false);
args = argv ();
addpath (args{1});
addpath (fullfile (fileparts (fileparts (fileparts (mfilename ("fullpath")))), "toolbox"));
repeats = str2double (args{2});
pkg load parallel
folder = tempname ();
mkdir (folder);
cleanup = onCleanup (@() fresh (folder));
photos = crops (folder);
out = fullfile (folder, "out");

reference = {};
serial = Inf;
for r = 1:repeats
  started = tic ();
  reference = serial_loop (photos);
  serial = min (serial, toc (started));
endfor
runs = {"topicseg_batch, one task after another", 1, @() batch(photos, out, 1)
        "parcellfun of topicseg_batch tasks", 1, @() one_worker(photos, out)
        "topicseg_batch over parcellfun", 2, @() batch(photos, out, 2)
        "topicseg_batch over parcellfun", 4, @() batch(photos, out, 4)
        "topicseg_batch over parcellfun", 8, @() batch(photos, out, 8)};
printf ("\nbatch: 32 photos of 128 by 128 pixels, one task each (defaults, 1 chain); %d cores; least of %d runs\n\n",
        nproc ("current"), repeats);
printf ("| run | processes | seconds | speed-up over the serial loop | results as the serial loop's |\n");
printf ("|---|---|---|---|---|\n");
printf ("| serial loop of topicseg_segment | 1 | %.2f | 1.00 | (reference) |\n", serial);
all_same = true;
for i = 1:rows (runs)
  seconds = least (repeats, runs{i, 3});
  same = same_as (out, reference);
  all_same = all_same && same;
  printf ("| %s | %d | %.2f | %.2f | %s |\n", runs{i, 1}, runs{i, 2}, seconds,
          serial / seconds, merge (same, "bit for bit", "DIFFERENT"));
endfor
printf ("\nbatch: every result %s\n", merge (all_same, "equals the serial loop's, bit for bit",
                                              "does NOT equal the serial loop's"));
exit (! all_same);
