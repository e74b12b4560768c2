function [ok, tasks] = topicseg_batch (list, outdir, varargin)
  ## TOPICSEG_BATCH  Segment many groups of photos as independent tasks, one file each
  ##
  ##   topicseg_batch (LIST, OUTDIR)
  ##   topicseg_batch (LIST, OUTDIR, NAME, VALUE, ...)
  ##   [OK, TASKS] = topicseg_batch (...)
  ##
  ##   Runs topicseg_segment on every group of photos of LIST, and on every
  ##   chain of each group, as independent tasks that write their results
  ##   to files in OUTDIR; topicseg_gather then collects them. A task gives
  ##   exactly what the same topicseg_segment call gives on its own, so the
  ##   results are the same bit for bit whether the tasks run one after
  ##   another, over the cores of this machine, or as the tasks of a Slurm
  ##   job array (scripts/segment-batch). Photos of one group share one
  ##   word-by-topic table; different groups share nothing.
  ##
  ##   LIST is a list file (the format of topicseg_read_groups: one group
  ##   per line) or a cell array of groups, each a file name or a cell array
  ##   of file names; a relative name is made absolute (from the list's
  ##   folder, or for a cell array from the current folder), so that tasks
  ##   started in different folders agree. OUTDIR is the folder of the
  ##   results, created when missing.
  ##
  ##   Tasks. G groups with C chains each make T = G*C tasks. Task
  ##   t = g + (c-1)*G samples chain c of group g with the seed
  ##   seed + t - 1 = seed + (g-1) + (c-1)*G:
  ##     topicseg_segment (PHOTOS_g, OPTIONS, "seed", seed + t - 1, "chains", 1)
  ##   The first group's first chain thus has the seed itself, and counting
  ##   groups and chains from 0 (i = g-1, k = c-1) its seed is
  ##   seed + i + k*G, the rule of the Python package's segment_many.
  ##
  ##   Files in OUTDIR (NNNN is the task number, 4 digits or more):
  ##     batch.mat          the batch: variable batch with the fields
  ##                        groups, chains, seed, tasks and options. Every
  ##                        task checks that OUTDIR holds this batch and no
  ##                        other, so that results never mix.
  ##     task_NNNN.mat      the result: seg (the struct array topicseg_segment
  ##                        returns, one element per photo), photos (the
  ##                        group's absolute file names), task, group,
  ##                        chain, seed, and seconds (the task's wall-clock
  ##                        time).
  ##     task_NNNN.log      the task's own lines (what it runs, in which
  ##                        process on which host; how long it took or why
  ##                        it failed) and the plug-ins' log (TOPICSEG_LOG).
  ##     task_NNNN_failed.mat  when the task failed: variable failure with
  ##                        the fields task, group, chain, seed, photos,
  ##                        message, identifier and stack. A failed task
  ##                        stops no other.
  ##     task_NNNN.dump     the sampler's dump file (TOPICSEG_DUMP_FILE)
  ##                        while the task runs; removed when it succeeds.
  ##   The names derive from the task number alone, never from the list.
  ##   Results are written to a temporary file first and then renamed, so a
  ##   task file is whole or absent. A task run again first removes its
  ##   earlier files.
  ##
  ##   Options:
  ##     "tasks"      the tasks to run: task numbers in 1..T; "slurm" for
  ##                  the one task SLURM_ARRAY_TASK_ID names (a job array
  ##                  submitted with --array=1-T), which must be a whole
  ##                  number in 1..T; "none" to write batch.mat and run no
  ##                  task (before submitting a job array). Default: all.
  ##     "processes"  how many tasks run at once on this machine (default
  ##                  and most: the cores this process may run on, as
  ##                  nproc ("current") counts them, which OMP_NUM_THREADS
  ##                  does not change). More than 1 runs them with
  ##                  parcellfun of the package parallel (Debian:
  ##                  octave-parallel), which is loaded when installed;
  ##                  without it the tasks run one after another, with a
  ##                  warning that says so (identifier topicseg:serial).
  ##     "threads"    TOPICSEG_THREADS of each task's plug-ins. Default: the
  ##                  caller's TOPICSEG_THREADS, else, when several tasks run
  ##                  at once, the cores shared among them. Only the speed
  ##                  depends on it.
  ##     "chains"     chains per group, C (default 1).
  ##     "seed"       the seed of task 1 (default 1).
  ##     "dictionary" a dictionary of topicseg_dictionary for every task, or
  ##                  a .mat file holding one (as one variable); without
  ##                  it each task learns one on its group's photos.
  ##     "sites"      "slic" (default) or "patches".
  ##     "min_region" the smallest region of every result's regions, as
  ##                  topicseg_segment takes it (default the recipe's,
  ##                  0.01).
  ##     "merge_colour" touching regions whose mean Lab colours differ by
  ##                  at most this join, as in topicseg_segment (default
  ##                  the recipe's, 6).
  ##     "boundaries" true: every result also holds boundary, uncertainty
  ##                  and hierarchy, as topicseg_segment gives them
  ##                  (default false).
  ##     "levels"     the levels of hierarchy (default 0.1:0.1:0.9).
  ##     and topicseg_segment's "K", "schedule", "sample", "lambda",
  ##     "alpha", "Eta", "V", "site_size", "neighbours" and
  ##     "scale_neighbour", with the same defaults.
  ##
  ##   OK is a logical row with one element per task run: true when it
  ##   wrote its result; TASKS the numbers of the tasks run.
  ##
  ##   Example:
  ##     groups = {"data/coffee.png", {"data/chelsea.png", "data/tulips.png"}};
  ##     topicseg_batch (groups, "out", "K", 3, "chains", 2);   % 4 tasks
  ##     [seg, report] = topicseg_gather ("out", "align", "chains");
  ##     imagesc (seg{2, 2}(1).label_image)   % group 2, chain 2, the cat
  ##
  ##   See also: topicseg_gather, topicseg_read_groups, topicseg_segment.

  if (nargin < 2)
    print_usage ();
  endif
  [batch, opts] = batch_options (list, outdir, varargin);
  tasks = task_numbers (opts.tasks, batch.tasks);
  outdir = make_folder (outdir);
  record_batch (outdir, batch);
  ok = true (1, 0);
  if (isempty (tasks))
    return;
  endif
  processes = min ([opts.processes, numel(tasks), nproc("current")]);
  if (processes > 1 && ! parallel_package ())
    warning ("topicseg:serial",
             ["topicseg_batch: the package parallel (Debian: octave-parallel) " ...
              "is not installed: the %d tasks run one after another"],
             numel (tasks));
    processes = 1;
  endif
  threads = opts.threads;
  if (processes > 1 && isempty (threads) && isempty (getenv ("TOPICSEG_THREADS")))
    threads = max (1, floor (nproc ("current") / processes));
  endif
  if (processes == 1)
    ok = arrayfun (@(t) run_task (batch, outdir, t, threads), tasks);
  else
    ok = parallel_tasks (batch, outdir, tasks, threads, processes);
  endif
endfunction

function [batch, opts] = batch_options (list, outdir, args)
  recipe = topicseg_recipe ();
  p = inputParser ();
  p.FunctionName = "topicseg_batch";
  p.addRequired ("list");
  p.addRequired ("outdir", @(v) check_option ("text", v, "OUTDIR") && ! isempty (v));
  add_segment_options (p, recipe);
  p.addParameter ("chains", 1, @(v) check_option ("count", v, "chains", 1));
  p.addParameter ("sites", recipe.site_method,
                  @(v) check_option ("choice", v, "sites", {"slic", "patches"}));
  p.addParameter ("dictionary", [], @(v) check_dictionary_option (v));
  add_region_options (p, recipe);
  p.addParameter ("tasks", [], @(v) check_tasks_option (v));
  p.addParameter ("processes", nproc ("current"), @(v) check_option ("count", v, "processes", 1));
  p.addParameter ("threads", [], @(v) isempty (v) || check_option ("count", v, "threads", 1));
  p.parse (list, outdir, args{:});
  opts = check_segment_options (p.Results, "topicseg_batch");
  groups = batch_groups (list);
  options = struct ();
  for name = {"K", "schedule", "sample", "lambda", "alpha", "Eta", "V", "sites", ...
              "site_size", "neighbours", "scale_neighbour", "min_region", ...
              "merge_colour", "boundaries", "levels"}
    options.(name{1}) = opts.(name{1});
  endfor
  options.dictionary = batch_dictionary (opts.dictionary);
  batch = struct ("groups", {groups}, "chains", opts.chains, "seed", opts.seed,
                  "tasks", numel (groups) * opts.chains, "options", options);
endfunction

function ok = check_dictionary_option (dict)
  ok = (isempty (dict) || (ischar (dict) && isrow (dict))
        || check_dictionary (dict, "dictionary"));
endfunction

function ok = check_tasks_option (tasks)
  ok = ((ischar (tasks) && any (strcmpi (tasks, {"slurm", "none"})))
        || (isnumeric (tasks) && isreal (tasks) && isvector (tasks)
            && all (isfinite (tasks)) && all (tasks == fix (tasks))));
  if (! ok)
    error ("tasks must be task numbers, \"slurm\" or \"none\"");
  endif
endfunction

## The groups' photos with absolute file names, so that every task names
## them alike from whatever folder it starts in.
function groups = batch_groups (list)
  if (ischar (list))
    groups = topicseg_read_groups (list);
  else
    groups = group_cells (list);
  endif
  groups = cellfun (@(group) cellfun (@make_absolute_filename, group, "uniformoutput", false),
                    groups, "uniformoutput", false);
endfunction

function groups = group_cells (list)
  if (! iscell (list) || isempty (list))
    error ("topicseg_batch: LIST must be a list file or a cell array of groups of photos");
  endif
  groups = list(:).';
  for g = 1:numel (groups)
    if (ischar (groups{g}))
      groups{g} = groups(g);
    endif
    if (! iscellstr (groups{g}) || isempty (groups{g})
        || ! all (cellfun (@(name) isrow (name), groups{g})))
      error ("topicseg_batch: group %d of LIST must be a file name or a cell array of file names", g);
    endif
    groups{g} = groups{g}(:).';
  endfor
endfunction

function dict = batch_dictionary (dict)
  if (! ischar (dict))
    return;
  endif
  file = dict;
  try
    held = load (file);
  catch err
    error ("topicseg_batch: cannot load the dictionary %s: %s", file, err.message);
  end_try_catch
  names = fieldnames (held);
  if (numel (names) != 1)
    error ("topicseg_batch: the dictionary file %s must hold one variable, not %d",
           file, numel (names));
  endif
  dict = held.(names{1});
  check_dictionary (dict, "topicseg_batch: the dictionary file");
endfunction

function tasks = task_numbers (tasks, T)
  if (isempty (tasks))
    tasks = 1:T;
    return;
  endif
  if (strcmpi (tasks, "none"))
    tasks = zeros (1, 0);
    return;
  elseif (ischar (tasks))
    id = getenv ("SLURM_ARRAY_TASK_ID");
    if (isempty (id))
      error (["topicseg_batch: SLURM_ARRAY_TASK_ID is not set: run this in a " ...
              "task of a Slurm job array, or give the task numbers"]);
    elseif (isempty (regexp (id, '^[0-9]{1,9}$', "once")))
      error ("topicseg_batch: SLURM_ARRAY_TASK_ID must be a task number, not \"%s\"",
             id);
    endif
    tasks = str2double (id);
  endif
  tasks = tasks(:).';
  outside = tasks(tasks < 1 | tasks > T);
  if (! isempty (outside))
    error ("topicseg_batch: task %d is not one of the tasks 1..%d", outside(1), T);
  endif
  [~, first] = unique (tasks, "first");
  twice = tasks(setdiff (1:numel (tasks), first));
  if (! isempty (twice))
    error ("topicseg_batch: task %d is given twice", twice(1));
  endif
endfunction

function outdir = make_folder (outdir)
  outdir = make_absolute_filename (outdir);
  if (! isfolder (outdir))
    [status, msg] = mkdir (outdir);
    if (! status)
      error ("topicseg_batch: cannot create the folder %s: %s", outdir, msg);
    endif
  endif
endfunction

## The first task to start describes the batch in OUTDIR; every later one
## must find the same description, or results of different batches would
## mix in one folder.
function record_batch (outdir, batch)
  file = task_files (outdir).batch;
  if (! isfile (file))
    save_atomically (file, struct ("batch", batch));
  endif
  held = read_batch (outdir, "topicseg_batch");
  if (! isequal (held, batch))
    error (["topicseg_batch: %s holds the results of another batch (other " ...
            "photos or options): give another folder, or empty this one"], outdir);
  endif
endfunction

function ok = parallel_package ()
  ok = exist ("parcellfun") == 2;
  if (! ok && ! isempty (pkg ("list", "parallel")))
    try
      pkg load parallel
      ok = true;
    catch
      ok = false;
    end_try_catch
  endif
endfunction

## Each task runs in a worker process of parcellfun. The workers are forked
## afresh, so that they see this session's environment and path, and
## removed at the end; a task calls this function again with its own number.
function done = parallel_tasks (batch, outdir, tasks, threads, processes)
  args = [fieldnames(batch.options), struct2cell(batch.options)].';
  run_one = @(t) topicseg_batch (batch.groups, outdir, args{:}, "chains", batch.chains,
                                 "seed", batch.seed, "tasks", t, "processes", 1,
                                 "threads", threads);
  parcellfun_set_nproc (0);
  workers = onCleanup (@() parcellfun_set_nproc (0));
  done = parcellfun (processes, run_one, num2cell (tasks),
                     "ErrorHandler", @(err, t) false, "VerboseLevel", 0);
  done = logical (done(:).');
endfunction

function ok = run_task (batch, outdir, t, threads)
  [g, c, seed] = batch_task (batch, t);
  photos = batch.groups{g};
  files = task_files (outdir, t);
  remove_files (files.result, files.failed, files.dump);
  log_line (files.log, "w",
            "task %d of %d: group %d (%d photos), chain %d, seed %d; process %d on %s\n",
            t, batch.tasks, g, numel (photos), c, seed, getpid (), gethostname ());
  guards = {scoped_setenv("TOPICSEG_LOG", files.log)};
  if (! isempty (threads))
    guards{end+1} = scoped_setenv ("TOPICSEG_THREADS", sprintf ("%d", threads));
  endif
  args = [fieldnames(batch.options), struct2cell(batch.options)].';
  started = tic ();
  try
    seg = topicseg_segment (photos, args{:}, "seed", seed, "chains", 1,
                            "dump_file", files.dump);
    seconds = toc (started);
    save_atomically (files.result, struct ("seg", seg, "photos", {photos}, "task", t,
                                           "group", g, "chain", c, "seed", seed,
                                           "seconds", seconds));
    remove_files (files.dump);
    log_line (files.log, "a", "task %d done in %.2f s\n", t, seconds);
    ok = true;
  catch err
    record_failure (files, err, struct ("task", t, "group", g, "chain", c,
                                        "seed", seed, "photos", {photos}));
    ok = false;
  end_try_catch
endfunction

function record_failure (files, err, failure)
  failure.message = err.message;
  failure.identifier = err.identifier;
  failure.stack = err.stack;
  try
    log_line (files.log, "a", "task %d failed: %s\n", failure.task, err.message);
    save_atomically (files.failed, struct ("failure", failure));
  catch record_err
    ## Nowhere to leave the record: say so where the caller (or Slurm's
    ## output file) sees it, and let the other tasks go on.
    fprintf (stderr, "topicseg_batch: task %d failed: %s\n(and its record could not be written: %s)\n",
             failure.task, err.message, record_err.message);
  end_try_catch
endfunction

function log_line (file, mode, varargin)
  check_replaceable (file, "topicseg_batch");
  [fid, msg] = fopen (file, mode);
  if (fid < 0)
    error ("topicseg_batch: cannot write %s: %s", file, msg);
  endif
  fprintf (fid, varargin{:});
  fclose (fid);
endfunction

function remove_files (varargin)
  for i = 1:numel (varargin)
    if (isfile (varargin{i}))
      delete (varargin{i});
    endif
  endfor
endfunction

%!shared photos, groups, opts, out
%! ## Three small photos of two flat colours each, in two groups.
%! photos = strcat (tempname (), {"_a.png", "_b.png", "_c.png"});
%! rand ("state", 3);
%! for i = 1:3
%!   left = repmat ((1:40) <= 8 * i + 4, 32, 1);
%!   img = cat (3, 0.8 * left + 0.1 * ! left, 0.2 * left + 0.3 * ! left, 0.1 * left + 0.9 * ! left);
%!   imwrite (uint8 (255 * min (max (img + 0.05 * rand (size (img)), 0), 1)), photos{i});
%! endfor
%! groups = {photos(1:2), photos{3}};
%! opts = {"K", 2, "schedule", [4 2 2], "V", 6, "site_size", 8};
%! out = tempname ();

## Every task gives what the topicseg_segment call of its group and seed
## gives on its own: tasks 1..G are the groups' first chains, G+1..2G their
## second ones, with the seeds seed, seed + 1, ...
%!test
%! ok = topicseg_batch (groups, out, opts{:}, "chains", 2, "seed", 5, "processes", 1);
%! assert (ok, true (1, 4));
%! expected = {1, 1, 5; 2, 1, 6; 1, 2, 7; 2, 2, 8};
%! for t = 1:4
%!   task = load (fullfile (out, sprintf ("task_%04d.mat", t)));
%!   [g, c, seed] = expected{t, :};
%!   assert ([task.task, task.group, task.chain, task.seed], [t, g, c, seed]);
%!   assert (task.photos, cellstr (groups{g}));
%!   assert (task.seg, topicseg_segment (groups{g}, opts{:}, "seed", seed,
%!                                       "chains", 1, "quiet", true));
%!   assert (! isfile (fullfile (out, sprintf ("task_%04d.dump", t))));
%!   log = fileread (fullfile (out, sprintf ("task_%04d.log", t)));
%!   assert (strncmp (log, sprintf ("task %d of 4: group %d", t, g), 15));
%!   assert (! isempty (strfind (log, "Collected sample 3/3")));
%! endfor
%! batch = load (fullfile (out, "batch.mat")).batch;
%! assert ([batch.tasks, batch.chains, batch.seed], [4 2 5]);

## A folder started before the options of the regions were kept in
## batch.mat (it names none of them) ran with the defaults of that time:
## resumed with those it is the same batch, with today's defaults another.
%!test
%! folder = tempname ();
%! old = {"min_region", 0.002, "merge_colour", 0};
%! unwind_protect
%!   assert (topicseg_batch (groups, folder, opts{:}, old{:}, "tasks", 1), true);
%!   file = fullfile (folder, "batch.mat");
%!   batch = load (file).batch;
%!   batch.options = rmfield (batch.options, {"min_region", "merge_colour", ...
%!                                            "boundaries", "levels"});
%!   save ("-v7", file, "batch");
%!   assert (topicseg_batch (groups, folder, opts{:}, old{:}, "tasks", 2), true);
%!   fail ("topicseg_batch (groups, folder, opts{:}, \"tasks\", 2)",
%!         "holds the results of another batch");
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   if (isfolder (folder))
%!     rmdir (folder, "s");
%!   endif
%! end_unwind_protect

## "min_region", "boundaries" and "levels" reach every task's
## topicseg_segment call, over one process and over two, and the batch
## keeps them: a batch that differs in one of them is another batch. (500
## pixels is more than the smaller colour of the first photo.)
%!test
%! folder = {tempname(), tempname()};
%! extra = {"min_region", 500, "boundaries", true, "levels", [0.2 0.6]};
%! unwind_protect
%!   for p = 1:2
%!     assert (topicseg_batch (groups, folder{p}, opts{:}, extra{:}, "processes", p),
%!             true (1, 2));
%!   endfor
%!   for t = 1:2
%!     seg = load (fullfile (folder{1}, sprintf ("task_%04d.mat", t))).seg;
%!     assert (seg, topicseg_segment (groups{t}, opts{:}, extra{:}, "seed", t,
%!                                    "chains", 1, "quiet", true));
%!     assert (load (fullfile (folder{2}, sprintf ("task_%04d.mat", t))).seg, seg);
%!     assert (size (seg(1).hierarchy, 3), 2);
%!   endfor
%!   plain = topicseg_segment (groups{1}, opts{:}, "seed", 1, "chains", 1, "quiet", true);
%!   first = load (fullfile (folder{1}, "task_0001.mat")).seg;
%!   assert (max (first(1).regions(:)) < max (plain(1).regions(:)));
%!   options = load (fullfile (folder{1}, "batch.mat")).batch.options;
%!   assert ({options.min_region, options.boundaries, options.levels}, {500, true, [0.2 0.6]});
%!   for other = {{"min_region", 0}, {"boundaries", false}, {"levels", 0.5}}
%!     changed = [extra, other{1}];
%!     fail ("topicseg_batch (groups, folder{1}, opts{:}, changed{:}, \"tasks\", 1)",
%!           "holds the results of another batch");
%!   endfor
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   for p = 1:2
%!     if (isfolder (folder{p}))
%!       rmdir (folder{p}, "s");
%!     endif
%!   endfor
%! end_unwind_protect

## The same tasks over two processes give the same files' results, bit for
## bit; so does one task run on its own, again, into the same folder.
## (OMP_NUM_THREADS, often 1 on clusters, does not count the cores.)
%!test
%! twice = tempname ();
%! omp = getenv ("OMP_NUM_THREADS");
%! unwind_protect
%!   setenv ("OMP_NUM_THREADS", "1");
%!   ok = topicseg_batch (groups, twice, opts{:}, "chains", 2, "seed", 5, "processes", 2);
%!   setenv ("OMP_NUM_THREADS", omp);
%!   assert (ok, true (1, 4));
%!   for t = 1:4
%!     name = sprintf ("task_%04d.mat", t);
%!     assert (load (fullfile (twice, name)).seg, load (fullfile (out, name)).seg);
%!     log = fileread (fullfile (twice, sprintf ("task_%04d.log", t)));
%!     worker(t) = str2double (regexp (log, 'process (\d+)', "tokens", "once"){1});
%!   endfor
%!   assert (all (worker != getpid ()));
%!   before = load (fullfile (out, "task_0003.mat"));
%!   assert (topicseg_batch (groups, out, opts{:}, "chains", 2, "seed", 5, "tasks", 3), true);
%!   assert (load (fullfile (out, "task_0003.mat")).seg, before.seg);
%! unwind_protect_cleanup
%!   setenv ("OMP_NUM_THREADS", omp);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (twice, "s");
%! end_unwind_protect

## Without the package parallel the tasks run one after another, with a
## warning that says so, and give the same results. (A child Octave that
## sees no installed package.)
%!test
%! alone = tempname ();
%! script = [tempname() ".m"];
%! err_file = [tempname() ".err"];
%! fid = fopen (script, "w");
%! fprintf (fid, "pkg ('global_list', '%s'); pkg ('local_list', '%s');\n",
%!          [tempname() ".lst"], [tempname() ".lst"]);
%! fprintf (fid, "addpath ('%s');\n", fileparts (which ("topicseg_batch")),
%!          fileparts (which ("zel_sample_images")));
%! fprintf (fid, "ok = topicseg_batch ({{'%s', '%s'}, '%s'}, '%s', 'K', 2, 'schedule', [4 2 2], 'V', 6, 'site_size', 8, 'chains', 2, 'seed', 5, 'processes', 2);\n",
%!          groups{1}{:}, groups{2}, alone);
%! fprintf (fid, "exit (! isequal (ok, true (1, 4)));\n");
%! fclose (fid);
%! octave = fullfile (OCTAVE_HOME (), "bin", "octave-cli");
%! unwind_protect
%!   status = system (sprintf ('"%s" --no-history --no-init-file --no-window-system --quiet "%s" 2> "%s"',
%!                             octave, script, err_file));
%!   err = fileread (err_file);
%!   assert (status, 0, err);
%!   assert (! isempty (strfind (err, ["warning: topicseg_batch: the package parallel " ...
%!            "(Debian: octave-parallel) is not installed: the 4 tasks run one after another"])), err);
%!   for t = 1:4
%!     name = sprintf ("task_%04d.mat", t);
%!     assert (load (fullfile (alone, name)).seg, load (fullfile (out, name)).seg);
%!   endfor
%! unwind_protect_cleanup
%!   delete (script, err_file);
%!   if (isfolder (alone))
%!     confirm_recursive_rmdir (false, "local");
%!     rmdir (alone, "s");
%!   endif
%! end_unwind_protect

## A failing task leaves its record and a log line and stops no other; run
## again once its photo is there, it replaces the record with its result.
%!test
%! broken = tempname ();
%! missing = [tempname() ".png"];
%! unwind_protect
%!   ok = topicseg_batch ({photos{1}, {photos{2}, missing}, photos{3}}, broken, opts{:},
%!                        "processes", 1);
%!   assert (ok, [true false true]);
%!   failure = load (fullfile (broken, "task_0002_failed.mat")).failure;
%!   assert ([failure.task, failure.group, failure.chain, failure.seed], [2 2 1 2]);
%!   assert (failure.photos, {photos{2}, missing});
%!   assert (! isempty (strfind (failure.message, missing)));
%!   assert (! isfile (fullfile (broken, "task_0002.mat")));
%!   assert (! isempty (strfind (fileread (fullfile (broken, "task_0002.log")),
%!                               "task 2 failed: ")));
%!   copyfile (photos{1}, missing);
%!   assert (topicseg_batch ({photos{1}, {photos{2}, missing}, photos{3}}, broken,
%!                           opts{:}, "tasks", 2), true);
%!   assert (isfile (fullfile (broken, "task_0002.mat")));
%!   assert (! isfile (fullfile (broken, "task_0002_failed.mat")));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (broken, "s");
%!   delete (missing);
%! end_unwind_protect

## The task a Slurm job array gives, through SLURM_ARRAY_TASK_ID; the
## variable is read only as a task number of the batch.
%!test
%! saved = getenv ("SLURM_ARRAY_TASK_ID");
%! unwind_protect
%!   cases = {"2", ""; "", "SLURM_ARRAY_TASK_ID is not set"; "0", "task 0 is not one of the tasks 1..4";
%!            "5", "task 5 is not one of the tasks 1..4"; "2; rm x", "must be a task number, not \"2; rm x\"";
%!            "-1", "must be a task number"; "1e3", "must be a task number"};
%!   for i = 1:rows (cases)
%!     setenv ("SLURM_ARRAY_TASK_ID", cases{i, 1});
%!     run = @() topicseg_batch (groups, out, opts{:}, "chains", 2, "seed", 5, "tasks", "slurm");
%!     if (isempty (cases{i, 2}))
%!       assert (run (), true);
%!     else
%!       fail ("run ()", cases{i, 2});
%!     endif
%!   endfor
%! unwind_protect_cleanup
%!   setenv ("SLURM_ARRAY_TASK_ID", saved);
%! end_unwind_protect

## "none" describes the batch in its folder and runs nothing; a folder
## that holds another batch is refused before any task runs.
%!test
%! fresh = tempname ();
%! unwind_protect
%!   [ok, tasks] = topicseg_batch (groups, fresh, opts{:}, "chains", 3, "tasks", "none");
%!   assert (isempty (ok) && isempty (tasks));
%!   assert (load (fullfile (fresh, "batch.mat")).batch.tasks, 6);
%!   assert ({dir(fresh).name}, {".", "..", "batch.mat"});
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (fresh, "s");
%! end_unwind_protect
%! for other = {{"K", 3}, {"seed", 6}, {"chains", 1}}
%!   fail ("topicseg_batch (groups, out, opts{:}, \"chains\", 2, \"seed\", 5, other{1}{:}, \"tasks\", 1)",
%!         "holds the results of another batch");
%! endfor
%! fail ("topicseg_batch (fliplr (groups), out, opts{:}, \"chains\", 2, \"seed\", 5)",
%!       "holds the results of another batch");

## A dictionary file serves every task, as the dictionary itself would.
%!test
%! sites = topicseg_sites (photos{1}, "size", 8);
%! dict = topicseg_dictionary (photos{1}, sites, 5);
%! file = [tempname() ".mat"];
%! save ("-v7", file, "dict");
%! folder = tempname ();
%! unwind_protect
%!   topicseg_batch (groups(2), folder, opts{:}, "dictionary", file);
%!   assert (load (fullfile (folder, "task_0001.mat")).seg,
%!           topicseg_segment (groups{2}, opts{:}, "dictionary", dict, "chains", 1,
%!                             "quiet", true));
%!   save ("-v7", file, "dict", "sites");
%!   fail ("topicseg_batch (groups(2), folder, \"dictionary\", file)",
%!         "must hold one variable, not 2");
%! unwind_protect_cleanup
%!   delete (file);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect

## A dictionary with a NaN centre, given or in its file, is refused for
## what it is before any folder is made, not taken for another batch's.
%!test
%! sites = topicseg_sites (photos{1}, "size", 8);
%! dict = topicseg_dictionary (photos{1}, sites, 5);
%! dict.centres(3, 2) = NaN;
%! file = [tempname() ".mat"];
%! save ("-v7", file, "dict");
%! folder = tempname ();
%! unwind_protect
%!   for given = {dict, file}
%!     fail ("topicseg_batch (groups(2), folder, opts{:}, \"dictionary\", given{1})",
%!           "its centres must be finite numbers, and 1 of them \\(in centre 3 first\\) are NaN or Inf");
%!     assert (! isfolder (folder));
%!   endfor
%! unwind_protect_cleanup
%!   delete (file);
%! end_unwind_protect

%!error <Invalid call> topicseg_batch ("list.txt")
%!error <LIST must be a list file or a cell array> topicseg_batch ({}, "out")
%!error <group 2 of LIST must be a file name or a cell array of file names> topicseg_batch ({"a.png", {1}}, "out")
%!error <failed validation of TASKS. tasks must be task numbers, "slurm" or "none"> topicseg_batch ({"a.png"}, "out", "tasks", 1.5)
%!error <task 2 is given twice> topicseg_batch ({"a.png", "b.png"}, tempname (), "tasks", [2 1 2])
%!error <failed validation of SITES. sites must be one of "slic", "patches"> topicseg_batch ({"a.png"}, "out", "sites", ones (3))
%!error <failed validation of PROCESSES> topicseg_batch ({"a.png"}, "out", "processes", 0)
%!error <KEEP' is not a valid parameter> topicseg_batch ({"a.png"}, "out", "keep", "all")
%!error <topicseg_batch: lambda must be one value or K = 4 values, not 2> topicseg_batch ({"a.png"}, "out", "lambda", [0.1 0.2])
%!error <failed validation of MIN_REGION. min_region must be a fraction of the photo's pixels \(at least 0, below 1\) or a whole number of pixels> topicseg_batch ({"a.png"}, "out", "min_region", 2.5)
%!error <failed validation of BOUNDARIES> topicseg_batch ({"a.png"}, "out", "boundaries", "yes")
%!error <failed validation of LEVELS. levels must be a number or a non-empty vector of rising numbers, each from 0 to 1> topicseg_batch ({"a.png"}, "out", "levels", [0.5 0.2])
%!error <cannot load the dictionary> topicseg_batch ({"a.png"}, "out", "dictionary", [tempname() ".mat"])

## (The shared photos and folder go last.)
%!test
%! delete (photos{:});
%! confirm_recursive_rmdir (false, "local");
%! rmdir (out, "s");
