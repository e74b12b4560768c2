## scripts/segment-batch as a user runs it: the tasks one by one with the
## task number given by hand (as a Slurm job array would run them), the
## gathering, and every task on this machine at once; the results are
## those of direct topicseg_segment calls with the same seeds, bit for bit.

%!function [status, out, err] = segment_batch (varargin)
%!  ## Runs scripts/segment-batch with these arguments (each one quoted for
%!  ## the shell) and the plug-ins this test was started with.
%!  [status, out, err] = segment_batch_on_path ("", varargin{:});
%!endfunction

%!function [status, out, err] = segment_batch_on_path (path, varargin)
%!  ## The same with PATH set to PATH, unless it is empty. submit reads LIST
%!  ## and OUTDIR first: the plug-ins' folder goes after them.
%!  root = fileparts (fileparts (fileparts (file_in_loadpath ("test_segment_batch.m"))));
%!  mex = {"--mex", fileparts(which ("zel_sample_images"))};
%!  if (strcmp (varargin{1}, "submit"))
%!    words = [{fullfile(root, "scripts", "segment-batch")}, varargin, mex];
%!  else
%!    words = [{fullfile(root, "scripts", "segment-batch"), varargin{1}}, mex, varargin(2:end)];
%!  endif
%!  quote = @(w) ["'" strrep(w, "'", "'\\''") "'"];
%!  quoted = cellfun (quote, words, "uniformoutput", false);
%!  if (! isempty (path))
%!    quoted = [{["PATH=" quote(path)]}, quoted];
%!  endif
%!  files = {[tempname() ".out"], [tempname() ".err"]};
%!  unwind_protect
%!    status = system (sprintf ("%s > '%s' 2> '%s'", strjoin (quoted, " "), files{:}));
%!    out = fileread (files{1});
%!    err = fileread (files{2});
%!  unwind_protect_cleanup
%!    delete (files{:});
%!  end_unwind_protect
%!endfunction

%!function seg = task_seg (outdir, t)
%!  seg = load (fullfile (outdir, sprintf ("task_%04d.mat", t))).seg;
%!endfunction

%!shared folder, list, photos, opts, cli
%! root = fileparts (fileparts (fileparts (file_in_loadpath ("test_segment_batch.m"))));
%! addpath (fullfile (root, "toolbox"));
%! ## Three small photos of two flat colours, one of them in a folder with a
%! ## blank in its name and with shell syntax in its own; two groups.
%! folder = tempname ();
%! mkdir (fullfile (folder, "my photos"));
%! names = {"a.png", "my photos/b $(touch pwned).png", "c.png"};
%! photos = fullfile (folder, names);
%! rand ("state", 5);
%! for i = 1:3
%!   left = repmat ((1:40) <= 8 + 6 * i, 32, 1);
%!   img = cat (3, 0.8 * left + 0.1 * ! left, 0.2 * left + 0.3 * ! left, 0.1 * left + 0.9 * ! left);
%!   imwrite (uint8 (255 * min (max (img + 0.05 * rand (size (img)), 0), 1)), photos{i});
%! endfor
%! list = fullfile (folder, "photos.txt");
%! fid = fopen (list, "w");
%! fprintf (fid, "# the photos' names are relative to this list\n\na.png \"%s\"\n  c.png\n", names{2});
%! fclose (fid);
%! opts = {"K", 2, "schedule", [4 2 2], "V", 6, "site_size", 8};
%! cli = {"--K", "2", "--schedule", "4,2,2", "--V", "6", "--site_size", "8", "--chains", "2", "--seed", "3"};

## prepare gives the number of tasks; the tasks one by one, by their number
## (from any folder) or through SLURM_ARRAY_TASK_ID, give the direct calls'
## results with the seeds 3, 4, ...; gather collects them into gathered.mat.
%!test
%! out = fullfile (folder, "by hand");
%! [status, printed] = segment_batch ("prepare", list, out, cli{:});
%! assert (status, 0);
%! assert (printed, "4\n");
%! for t = 1:3
%!   [status, printed, err] = segment_batch ("run", list, out, cli{:}, "--task", num2str (t));
%!   assert (status, 0, err);
%!   assert (strncmp (printed, sprintf ("segment-batch: task %d (group %d, chain %d, seed %d) done",
%!                                      t, mod (t - 1, 2) + 1, ceil (t / 2), t + 2), 50));
%! endfor
%! ## From the list's own folder, with relative names, the same batch.
%! here = pwd ();
%! unwind_protect
%!   cd (folder);
%!   [status, ~, err] = segment_batch ("run", "photos.txt", "by hand", cli{:}, "--task", "4");
%! unwind_protect_cleanup
%!   cd (here);
%! end_unwind_protect
%! assert (status, 0, err);
%! saved = getenv ("SLURM_ARRAY_TASK_ID");
%! setenv ("SLURM_ARRAY_TASK_ID", "3");
%! unwind_protect
%!   [status, printed] = segment_batch ("run", list, out, cli{:});
%! unwind_protect_cleanup
%!   setenv ("SLURM_ARRAY_TASK_ID", saved);
%! end_unwind_protect
%! assert (status, 0);
%! assert (strncmp (printed, "segment-batch: task 3 (group 1, chain 2, seed 5) done", 50));
%! groups = {photos(1:2), photos(3)};
%! for t = 1:4
%!   direct = topicseg_segment (groups{mod (t - 1, 2) + 1}, opts{:}, "seed", t + 2,
%!                              "chains", 1, "quiet", true);
%!   assert (task_seg (out, t), direct);
%! endfor
%! [status, printed] = segment_batch ("gather", out, "--align", "chains");
%! assert (status, 0);
%! assert (printed, sprintf ("segment-batch: 4 of 4 tasks done; the results are in %s\n",
%!                           fullfile (out, "gathered.mat")));
%! gathered = load (fullfile (out, "gathered.mat"));
%! assert (size (gathered.seg), [2 2]);
%! assert (gathered.seg{1, 1}, task_seg (out, 1));
%! assert (gathered.report.done, 1:4);
%! assert (! isfile (fullfile (folder, "pwned")) && ! isfile ("pwned"));

## local runs every task over two processes, with the same results as the
## tasks run one by one, and gathers them.
%!test
%! out = fullfile (folder, "local");
%! [status, printed, err] = segment_batch ("local", list, out, cli{:}, "--processes", "2");
%! assert (status, 0, err);
%! assert (numel (strfind (printed, " done: ")), 4);
%! for t = 1:4
%!   assert (task_seg (out, t), task_seg (fullfile (folder, "by hand"), t));
%! endfor
%! assert (isfile (fullfile (out, "gathered.mat")));

## --min_region, --boundaries and --levels reach every task's
## topicseg_segment call.
%!test
%! out = fullfile (folder, "boundaries");
%! extra = {"--min_region", "500", "--boundaries", "true", "--levels", "0.2,0.6"};
%! [status, ~, err] = segment_batch ("local", list, out, cli{:}, extra{:}, "--processes", "1");
%! assert (status, 0, err);
%! groups = {photos(1:2), photos(3)};
%! for t = 1:4
%!   direct = topicseg_segment (groups{mod (t - 1, 2) + 1}, opts{:}, "min_region", 500,
%!                              "boundaries", true, "levels", [0.2 0.6], "seed", t + 2,
%!                              "chains", 1, "quiet", true);
%!   assert (task_seg (out, t), direct);
%! endfor

## A task that fails says so with status 1 and leaves its record; gather
## names it and the tasks that have not run, with status 1.
%!test
%! out = fullfile (folder, "broken");
%! broken = fullfile (folder, "broken.txt");
%! fid = fopen (broken, "w");
%! fputs (fid, "a.png\nnowhere.png\n");
%! fclose (fid);
%! [status, ~, err] = segment_batch ("run", broken, out, cli{:}, "--task", "2");
%! assert (status, 1);
%! assert (strncmp (err, "segment-batch: task 2 (group 2, chain 1, seed 4) failed: ", 57));
%! assert (! isempty (strfind (err, "nowhere.png")));
%! assert (isfile (fullfile (out, "task_0002_failed.mat")));
%! assert (segment_batch ("run", broken, out, cli{:}, "--task", "1"), 0);
%! [status, printed, err] = segment_batch ("gather", out);
%! assert (status, 1);
%! assert (strncmp (printed, "segment-batch: 1 of 4 tasks done", 32));
%! assert (! isempty (strfind (err, "tasks without a result yet: 3 4\n")));
%! assert (! isempty (strfind (err, "task 2 (group 2, chain 1, seed 4) failed: ")));

## Refused arguments end with status 2 and a message, before any task runs.
%!test
%! out = fullfile (folder, "refused");
%! cases = {
%!   {"run", list, out, cli{:}, "--task", "5"},     "task 5 is not one of the tasks 1..4"
%!   {"run", list, out, cli{:}, "--task", "0"},     "task 0 is not one of the tasks 1..4"
%!   {"run", list, out, cli{:}},                    "SLURM_ARRAY_TASK_ID is not set"
%!   {"run", list, out, "--K", "two"},              "--K takes numbers, not \"two\""
%!   {"run", list, out, "--keep", "best"},          "segment-batch run: unknown option --keep"
%!   {"run", list, out, "--K"},                     "--K needs a value"
%!   {"run", list},                                 "give LIST and OUTDIR"
%!   {"local", list, out, "--sites", "grid"},       "sites must be one of \"slic\", \"patches\""
%!   {"run", list, out, "--boundaries", "yes"},     "--boundaries takes true or false, not \"yes\""
%!   {"run", list, out, "--min_region", "2.5"},     "min_region must be a fraction of the photo's pixels"
%!   {"run", list, out, "--levels", "0.5,0.2"},     "levels must be a number or a non-empty vector of rising numbers"
%!   {"gather", out},                               "holds no batch"
%!   {"walk", list},                                "scripts/segment-batch run LIST OUTDIR"
%! };
%! saved = getenv ("SLURM_ARRAY_TASK_ID");
%! unsetenv ("SLURM_ARRAY_TASK_ID");
%! unwind_protect
%!   for i = 1:rows (cases)
%!     [status, ~, err] = segment_batch (cases{i, 1}{:});
%!     assert (status, 2, cases{i, 2});
%!     assert (! isempty (strfind (err, cases{i, 2})), err);
%!   endfor
%! unwind_protect_cleanup
%!   setenv ("SLURM_ARRAY_TASK_ID", saved);
%! end_unwind_protect
%! assert (isempty (dir (fullfile (out, "task_*"))));

## submit without a Slurm to reach says so in a line of its own, with
## sbatch's reason inside, and leaves no batch.mat (nor a folder it made);
## a job sbatch refuses for another reason is named as such. Without sbatch
## at all nothing is prepared.
%!function fake_sbatch (bin, errors)
%!  file = fullfile (bin, "sbatch");
%!  fid = fopen (file, "w");
%!  fprintf (fid, "#!/bin/sh\nprintf '%%s\\n' %s >&2\nexit 1\n",
%!           strjoin (cellfun (@(e) ["'" e "'"], errors, "uniformoutput", false), " "));
%!  fclose (fid);
%!  assert (system (sprintf ("chmod 755 '%s'", file)), 0);
%!endfunction
%!test
%! bin = tempname ();
%! mkdir (bin);
%! out = fullfile (folder, "submitted");
%! unwind_protect
%!   cases = {{"sbatch: error: resolve_ctls_from_dns_srv: res_nsearch error: Unknown host", ...
%!             "sbatch: fatal: Could not establish a configuration source"}, ...
%!            "Slurm is not reachable: its controller cannot be contacted from this machine (sbatch: fatal: Could not establish a configuration source)";
%!            {"sbatch: error: Batch job submission failed: Unable to contact slurm controller (connect failure)"}, ...
%!            "Slurm is not reachable: its controller cannot be contacted from this machine (sbatch: error: Batch job submission failed: Unable to contact slurm controller (connect failure))";
%!            {"sbatch: error: Batch job submission failed: Invalid partition name specified"}, ...
%!            "sbatch refused the job (sbatch: error: Batch job submission failed: Invalid partition name specified)"};
%!   for i = 1:rows (cases)
%!     fake_sbatch (bin, cases{i, 1});
%!     for existing = [false true]
%!       if (existing)
%!         mkdir (out);
%!       endif
%!       [status, printed, err] = segment_batch_on_path ([bin pathsep getenv("PATH")], "submit", list, out, cli{:});
%!       assert (status, 1);
%!       assert (isempty (printed));
%!       assert (err, ["segment-batch submit: " cases{i, 2} "; nothing was submitted, and " ...
%!                     out " is left as it was\n"]);
%!       assert (isfolder (out), existing);
%!       if (existing)
%!         assert ({dir(out).name}, {".", ".."});
%!         rmdir (out);
%!       endif
%!     endfor
%!   endfor
%!   ## Only what the script itself needs before it looks for sbatch.
%!   delete (fullfile (bin, "sbatch"));
%!   for tool = {"bash", "dirname"}
%!     symlink (file_in_path (getenv ("PATH"), tool{1}), fullfile (bin, tool{1}));
%!   endfor
%!   [status, printed, err] = segment_batch_on_path (bin, "submit", list, out, cli{:});
%!   assert (status, 1);
%!   assert (strncmp (err, "segment-batch submit: Slurm is not reachable: there is no sbatch command on this machine", 88));
%!   assert (! isfolder (out));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (bin, "s");
%!   if (isfolder (out))
%!     rmdir (out, "s");
%!   endif
%! end_unwind_protect

## (The shared photos and folders go last.)
%!test
%! confirm_recursive_rmdir (false, "local");
%! rmdir (folder, "s");
