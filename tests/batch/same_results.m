## Compares the results of two folders of topicseg_batch:
##   octave-cli --no-history same_results.m MEX_DIR DIR_A DIR_B
## Exits 0 when both hold the same batch and every task of it has a result
## in both, bit for bit the same; else names the first difference.
crash_dumps_octave_core (false);
args = argv ();
addpath (args{1});
[a, b] = args{2:3};
status = 1;
try
  batch = load (fullfile (a, "batch.mat")).batch;
  if (! isequal (batch, load (fullfile (b, "batch.mat")).batch))
    error ("%s and %s hold different batches", a, b);
  endif
  for t = 1:batch.tasks
    name = sprintf ("task_%04d.mat", t);
    if (! isequal (load (fullfile (a, name)).seg, load (fullfile (b, name)).seg))
      error ("task %d: the results differ", t);
    endif
  endfor
  printf ("same_results: the %d tasks of %s and %s agree bit for bit\n", batch.tasks, a, b);
  status = 0;
catch err
  fprintf (stderr, "same_results: %s\n", err.message);
end_try_catch
exit (status);
