## Ctrl-C during a long call: a child octave-cli receives SIGINT a second
## into a run of half a minute and must end the call within a second, as
## Octave ends an interrupted built-in: the unwind_protect cleanup of the
## child's script runs, the memory the call held (a 64 MB word table and
## an 80 MB output) is given back, and a multi-image call leaves its dump
## file holding the last complete state, with no draft beside it. The child
## logs to, and dumps into, a folder of this test's own.

%!function kb_text = resident_kb_code ()
%!  kb_text = ["kb = @() str2double (regexp (fileread ('/proc/self/status'), ", ...
%!             "'VmRSS:\\s*(\\d+)', 'tokens', 'once'){1});\n"];
%!endfunction

## Writes the child's script: CALL (one statement) between a marker file
## "started" and a cleanup that writes the resident sizes before the call
## and after it to the file "cleanup".
%!function script = child_script (work, setup, call)
%!  script = fullfile (work, "child.m");
%!  fid = fopen (script, "w");
%!  fprintf (fid, "addpath ('%s');\n", fileparts (which ("zel_sample_images")));
%!  fprintf (fid, "setenv ('TOPICSEG_DUMP_FILE', '%s');\n", fullfile (work, "state.dat"));
%!  fprintf (fid, "setenv ('TOPICSEG_LOG', '%s');\n", fullfile (work, "log.txt"));
%!  fprintf (fid, "%s%s\nbefore = kb ();\n", resident_kb_code (), setup);
%!  fprintf (fid, "fclose (fopen ('%s', 'w'));\n", fullfile (work, "started"));
%!  fprintf (fid, "unwind_protect\n  %s\n", call);
%!  fprintf (fid, "unwind_protect_cleanup\n");
%!  ## Written beside and renamed, so that the waiting test never reads it
%!  ## half written.
%!  fprintf (fid, "  fid = fopen ('%s', 'w'); fprintf (fid, '%%d %%d\\n', before, kb ()); fclose (fid);\n",
%!           fullfile (work, "cleanup.part"));
%!  fprintf (fid, "  rename ('%s', '%s');\n", fullfile (work, "cleanup.part"), fullfile (work, "cleanup"));
%!  fprintf (fid, "end_unwind_protect\n");
%!  fclose (fid);
%!endfunction

%!function wait_for (file, seconds, what)
%!  t = tic ();
%!  while (! exist (file, "file"))
%!    if (toc (t) > seconds)
%!      error ("%s: not within %g s", what, seconds);
%!    endif
%!    pause (0.005);
%!  endwhile
%!endfunction

## Runs the child, interrupts it a second after it started the call, and
## returns how long the cleanup took to come and the resident sizes.
%!function [seconds, sizes] = interrupt_child (work, setup, call)
%!  script = child_script (work, setup, call);
%!  octave = fullfile (OCTAVE_HOME (), "bin", "octave-cli");
%!  pid = system (sprintf ("exec '%s' --no-history --no-init-file --no-window-system --quiet '%s' > '%s' 2>&1",
%!                         octave, script, fullfile (work, "child.out")), false, "async");
%!  unwind_protect
%!    wait_for (fullfile (work, "started"), 60, "the child did not start its call");
%!    pause (1);
%!    kill (pid, SIG ().INT);
%!    t = tic ();
%!    wait_for (fullfile (work, "cleanup"), 10, "the interrupted call did not end");
%!    seconds = toc (t);
%!    sizes = sscanf (fileread (fullfile (work, "cleanup")), "%d");
%!  unwind_protect_cleanup
%!    reap (pid);
%!  end_unwind_protect
%!endfunction

## Waits a few seconds for the child to end, then kills it; either way it
## is reaped, so that its process id is never signalled once it is free.
%!function reap (pid)
%!  t = tic ();
%!  while (toc (t) < 5)
%!    if (waitpid (pid, WNOHANG ()) == pid)
%!      return;
%!    endif
%!    pause (0.01);
%!  endwhile
%!  kill (pid, SIG ().KILL);
%!  waitpid (pid);
%!endfunction

%!function check_interrupted (seconds, sizes)
%!  assert (seconds < 1, "the call ended %.2f s after the interrupt", seconds);
%!  ## The call held 80 MB and more; all of it is given back.
%!  assert (sizes(2) - sizes(1) < 32 * 1024, "the process kept %d kB", sizes(2) - sizes(1));
%!endfunction

%!function work = scratch_folder ()
%!  work = tempname ();
%!  mkdir (work);
%!endfunction

%!function remove_folder (work)
%!  confirm_recursive_rmdir (false, "local");
%!  rmdir (work, "s");
%!endfunction

## Two images of 300 and 200 sites, K = 8, V = 2e6, 20000 samples of one
## sweep each.
%!test
%! work = scratch_folder ();
%! unwind_protect
%!   setup = ["A = {ones(300) / 2 + eye(300) / 2, ones(200) / 2 + eye(200) / 2};\n", ...
%!            "words = {mod((1:300)', 5) + 1, mod((1:200)', 7) + 1};"];
%!   call = ["labels = zel_sample_images (A, {[], []}, {ones(1, 8), ones(1, 8)}, ones (1, 20000), ", ...
%!           "{[], []}, {[], []}, {zeros(1, 8), zeros(1, 8)}, words, {2e6, 2e6}, {.5, .5}, {1, 2});"];
%!   [seconds, sizes] = interrupt_child (work, setup, call);
%!   check_interrupted (seconds, sizes);
%!   ## The dump holds the last sample the log reports as collected, whole.
%!   collected = regexp (fileread (fullfile (work, "log.txt")), 'Collected sample (\d+)/20000', "tokens");
%!   assert (numel (collected) > 0);
%!   lines = strsplit (fileread (fullfile (work, "state.dat")), "\n");
%!   assert (lines{1}, collected{end}{1});
%!   assert (lines{2}, "2");
%!   assert (numel (sscanf (lines{3}, "%d")), 301);
%!   assert (numel (sscanf (lines{4}, "%d")), 201);
%!   assert (lines{5}, "");
%!   assert (sort ({dir(work).name}),
%!           sort ({".", "..", "child.m", "child.out", "log.txt", "started", "cleanup", "state.dat"}));
%! unwind_protect_cleanup
%!   remove_folder (work);
%! end_unwind_protect

## One image of 2000 sites, 5000 samples of one sweep.
%!test
%! work = scratch_folder ();
%! unwind_protect
%!   setup = "A = ones (2000) / 2 + eye (2000) / 2;";
%!   call = "labels = zel_sample_image (A, [], [1 1 1], ones (1, 5000));";
%!   [seconds, sizes] = interrupt_child (work, setup, call);
%!   check_interrupted (seconds, sizes);
%! unwind_protect_cleanup
%!   remove_folder (work);
%! end_unwind_protect

## The chains step: three chains of one image of 1000 sites, 5000 samples
## of one sweep each, sampled at the same time; every chain stops, and the
## log holds what each had written until then.
%!test
%! work = scratch_folder ();
%! unwind_protect
%!   setup = "A = ones (1000) / 2 + eye (1000) / 2;";
%!   call = ["labels = topicseg_pipeline ('chains', [1 2 3], {A}, {[]}, {[1 1 1]}, ", ...
%!           "ones (1, 5000), {[]}, {[]}, {[0 0 0]}, {[]}, {0}, {0});"];
%!   [seconds, sizes] = interrupt_child (work, setup, call);
%!   check_interrupted (seconds, sizes);
%!   log = fileread (fullfile (work, "log.txt"));
%!   assert (numel (strfind (log, "Start the sampler")), 3);
%!   assert (! isempty (strfind (log, "Collected sample 1/5000")));
%!   assert (sort ({dir(work).name}),
%!           sort ({".", "..", "child.m", "child.out", "log.txt", "started", "cleanup", "state.dat"}));
%! unwind_protect_cleanup
%!   remove_folder (work);
%! end_unwind_protect
