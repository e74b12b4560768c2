function batch = read_batch (outdir, caller)
  ## The description of the batch whose results OUTDIR holds, as the first
  ## of its tasks wrote it (topicseg_batch).
  file = task_files (outdir).batch;
  if (! isfile (file))
    error ("%s: %s holds no batch (no batch.mat): run topicseg_batch into it first",
           caller, outdir);
  endif
  try
    batch = load (file).batch;
  catch err
    error ("%s: cannot read %s: %s", caller, file, err.message);
  end_try_catch
endfunction
