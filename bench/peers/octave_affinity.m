## neighbour_affinity called from Octave on the benchmark's points, outputs
## 1 and 2: prints the fastest time of REPEATS calls, and the time Octave
## itself takes to hand back two outputs of that size (the probe plug-in
## in PROBE_DIR creates one without writing it).
##   octave-cli octave_affinity.m MEX_DIR PROBE_DIR POINTS K REPEATS
args = argv ();
addpath (args{1});
addpath (args{2});
points = load (args{3});
k = str2double (args{4});
repeats = str2double (args{5});
dx = points(:, 1) - points(:, 1)';
dy = points(:, 2) - points(:, 2)';
D = sqrt (dx .* dx + dy .* dy);
best = Inf;
for r = 1:repeats
  start = tic ();
  [S, W] = neighbour_affinity (D, k);
  best = min (best, toc (start));
  clear S W
endfor
printf ("octave.affinity %.9g\n", best);
best = Inf;
for r = 1:repeats
  start = tic ();
  S = octave_return_probe (rows (D));
  W = octave_return_probe (rows (D));
  best = min (best, toc (start));
  clear S W
endfor
printf ("octave.return_two_outputs %.9g\n", best);
