function files = task_files (outdir, t)
  ## The files of a batch in OUTDIR (topicseg_batch): the batch's
  ## description, and those of task T. Every name derives from the task
  ## number alone.
  files.batch = fullfile (outdir, "batch.mat");
  if (nargin < 2)
    return;
  endif
  stem = fullfile (outdir, sprintf ("task_%04d", t));
  files.result = [stem ".mat"];
  files.failed = [stem "_failed.mat"];
  files.log = [stem ".log"];
  files.dump = [stem ".dump"];
endfunction
