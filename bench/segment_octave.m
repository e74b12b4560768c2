## bench/segment's Octave child:
##   octave-cli ... segment_octave.m TOOLBOX MEX_DIR PHOTO.mat WARM_UP TIMED
## Prints its resident memory before the first call (KiB) and the best
## seconds of TIMED default topicseg_segment calls after WARM_UP others.
crash_dumps_octave_core (false);
args = argv ();
addpath (args{1});
addpath (args{2});
load (args{3}, "photo");
warm_up = str2double (args{4});
timed = str2double (args{5});

function kib = resident ()
  status = fileread ("/proc/self/status");
  kib = str2double (regexp (status, 'VmRSS:\s*(\d+)', "tokens", "once"){1});
endfunction

baseline = resident ();
for i = 1:warm_up
  topicseg_segment (photo, "quiet", true);
endfor
best = Inf;
for i = 1:timed
  start = tic ();
  topicseg_segment (photo, "quiet", true);
  best = min (best, toc (start));
endfor
printf ("%d %.6f\n", baseline, best);
