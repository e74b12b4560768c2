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
  batch = with_region_defaults (batch);
endfunction

## Batches written before min_region, merge_colour, boundaries and levels
## were kept in batch.mat ran every task with the defaults of that time: the
## smallest region 0.002 of the pixels, no merging by colour, no
## boundaries and the pipeline's levels.
function batch = with_region_defaults (batch)
  if (! isstruct (batch) || ! isfield (batch, "options") || ! isstruct (batch.options))
    return;
  endif
  [~, ~, boundary_values] = topicseg_pipeline ("recipe", "boundaries");
  defaults = {"min_region", 0.002;
              "merge_colour", 0;
              "boundaries", false;
              "levels", boundary_values{1}};
  for d = 1:rows (defaults)
    if (! isfield (batch.options, defaults{d, 1}))
      batch.options.(defaults{d, 1}) = defaults{d, 2};
    endif
  endfor
endfunction
