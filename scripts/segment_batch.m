## The Octave side of scripts/segment-batch, which starts it as
##   octave-cli --no-history --no-init-file segment_batch.m MODE ARGS...
## and documents the modes. Every argument is read as data: a file or folder
## name, a number, or one of a few fixed words; nothing is evaluated.
## Exits with 0 when all went well, 1 when a task failed or a result is
## missing, 2 when the arguments are refused.
1;

## The options of the command line: each --NAME takes one value, converted
## as its kind says ("numbers": one or more numbers separated by commas or
## blanks; "flag": true or false).
function kinds = option_kinds ()
  numbers = {"K", "schedule", "lambda", "alpha", "Eta", "V", "site_size", ...
             "neighbours", "scale_neighbour", "min_region", "levels", "chains", ...
             "seed", "task", "processes", "threads"};
  texts = {"sample", "sites", "dictionary", "keep", "mex"};
  kinds = cell2struct ([repmat({"numbers"}, size (numbers)), repmat({"text"}, size (texts)), ...
                        {"align", "flag"}],
                       [numbers, texts, {"align", "boundaries"}], 2);
endfunction

## Which options each mode takes, besides --mex.
function names = mode_options (mode)
  segment = {"K", "schedule", "sample", "lambda", "alpha", "Eta", "V", "sites", ...
             "site_size", "neighbours", "scale_neighbour", "min_region", ...
             "boundaries", "levels", "chains", "seed", "dictionary"};
  switch (mode)
    case "run"
      names = [segment, {"task", "threads"}];
    case "local"
      names = [segment, {"processes", "threads", "keep", "align"}];
    case "prepare"
      names = segment;
    case "gather"
      names = {"keep", "align"};
  endswitch
endfunction

function [positional, opts] = parse_arguments (args, mode)
  kinds = option_kinds ();
  allowed = [mode_options(mode), {"mex"}];
  positional = {};
  opts = struct ();
  i = 1;
  while (i <= numel (args))
    arg = args{i};
    if (! strncmp (arg, "--", 2))
      positional{end+1} = arg;
      i += 1;
      continue;
    endif
    name = arg(3:end);
    if (! any (strcmp (name, allowed)))
      error ("segment-batch %s: unknown option %s", mode, arg);
    elseif (i == numel (args))
      error ("segment-batch %s: %s needs a value", mode, arg);
    endif
    opts.(name) = option_value (args{i+1}, kinds.(name), arg);
    i += 2;
  endwhile
endfunction

function value = option_value (text, kind, option)
  switch (kind)
    case "text"
      value = text;
    case "numbers"
      value = numbers (text, option);
    case "align"
      value = text;
      if (! any (strcmp (text, {"none", "chains"})))
        value = numbers (text, option);
      endif
    case "flag"
      value = strcmp (text, "true");
      if (! value && ! strcmp (text, "false"))
        error ("segment-batch: %s takes true or false, not \"%s\"", option, text);
      endif
  endswitch
endfunction

function value = numbers (text, option)
  words = regexp (text, '[^,\s]+', "match");
  value = str2double (words);
  if (isempty (words) || any (isnan (value)))
    error ("segment-batch: %s takes numbers, not \"%s\"", option, text);
  endif
endfunction

function args = name_value (opts, names)
  args = {};
  for name = intersect (fieldnames (opts).', names)
    args(end+1:end+2) = {name{1}, opts.(name{1})};
  endfor
endfunction

function setup (opts)
  root = fileparts (fileparts (mfilename ("fullpath")));
  addpath (fullfile (root, "toolbox"));
  if (isfield (opts, "mex"))
    topicseg_setup (opts.mex);
  else
    topicseg_setup ();
  endif
endfunction

function positional = expect (positional, names, mode)
  if (numel (positional) != numel (names))
    error ("segment-batch %s: give %s", mode, strjoin (names, " and "));
  endif
endfunction

function status = run_tasks (positional, opts, mode)
  expect (positional, {"LIST", "OUTDIR"}, mode);
  [list, outdir] = positional{:};
  args = name_value (opts, mode_options ("prepare"));
  switch (mode)
    case "prepare"
      topicseg_batch (list, outdir, args{:}, "tasks", "none");
      printf ("%d\n", load (fullfile (outdir, "batch.mat")).batch.tasks);
      status = 0;
      return;
    case "run"
      tasks = "slurm";
      if (isfield (opts, "task"))
        tasks = opts.task;
      endif
      args = [args, name_value(opts, {"threads"}), {"tasks", tasks, "processes", 1}];
    case "local"
      args = [args, name_value(opts, {"processes", "threads"})];
  endswitch
  [ok, tasks] = topicseg_batch (list, outdir, args{:});
  for i = 1:numel (tasks)
    print_task (outdir, tasks(i), ok(i));
  endfor
  status = double (! all (ok));
  if (strcmp (mode, "local"))
    status = max (status, gather_results ({outdir}, opts));
  endif
endfunction

function print_task (outdir, t, ok)
  stem = fullfile (outdir, sprintf ("task_%04d", t));
  if (ok)
    task = load ([stem ".mat"]);
    printf ("segment-batch: task %d (group %d, chain %d, seed %d) done: %s.mat\n",
            t, task.group, task.chain, task.seed, stem);
  else
    print_failure (t, stem);
  endif
endfunction

function print_failure (t, stem)
  try
    failure = load ([stem "_failed.mat"]).failure;
    fprintf (stderr, "segment-batch: task %d (group %d, chain %d, seed %d) failed: %s\n",
             t, failure.group, failure.chain, failure.seed, failure.message);
  catch
    fprintf (stderr, "segment-batch: task %d failed; see %s.log\n", t, stem);
  end_try_catch
endfunction

function status = gather_results (positional, opts)
  expect (positional, {"OUTDIR"}, "gather");
  outdir = positional{1};
  warning ("off", "topicseg:incomplete");
  args = name_value (opts, mode_options ("gather"));
  [seg, report] = topicseg_gather (outdir, args{:});
  file = fullfile (outdir, "gathered.mat");
  save ("-v7", file, "seg", "report");
  printf ("segment-batch: %d of %d tasks done; the results are in %s\n",
          numel (report.done), report.tasks, file);
  if (! isempty (report.missing))
    fprintf (stderr, "segment-batch: tasks without a result yet: %s\n",
             strjoin (arrayfun (@num2str, report.missing, "uniformoutput", false), " "));
  endif
  for failure = report.failures
    fprintf (stderr, "segment-batch: task %d (group %d, chain %d, seed %d) failed: %s\n",
             failure.task, failure.group, failure.chain, failure.seed, failure.message);
  endfor
  if (! isempty (report.unaligned))
    printf ("segment-batch: tasks left unaligned (no photo shared with the reference): %s\n",
            strjoin (arrayfun (@num2str, report.unaligned, "uniformoutput", false), " "));
  endif
  status = double (! isempty (report.missing) || ! isempty (report.failed));
endfunction

crash_dumps_octave_core (false);
args = argv ();
status = 2;
try
  if (isempty (args) || ! any (strcmp (args{1}, {"run", "local", "prepare", "gather"})))
    error ("segment-batch: the mode must be run, local, prepare, gather or submit");
  endif
  mode = args{1};
  [positional, opts] = parse_arguments (args(2:end), mode);
  setup (opts);
  if (strcmp (mode, "gather"))
    status = gather_results (positional, opts);
  else
    status = run_tasks (positional, opts, mode);
  endif
catch err
  fprintf (stderr, "%s\n", err.message);
end_try_catch
exit (status);
