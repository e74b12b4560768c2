## A run killed with SIGKILL while the multi-image sampler dumps its state
## after every sample leaves no draft of the dump behind, and the dump file
## itself is a complete state. Each child samples one image of 50000 sites
## with no sweeps, so it spends nearly all its time saving states. Once the
## first state is there, the child is stopped (SIGSTOP) at a random moment
## and killed where it stands, unless a draft is visible under a name then:
## a state written without a name is linked under a fresh one and renamed
## over the dump in the next system call, and a kill between those two
## leaves a complete file of that name; the child is then let go on a
## little and stopped again. A half-written draft is killed as it is. The
## dump goes to a folder of this test's own (TOPICSEG_DUMP_FILE).

## Whether TEXT is one complete state of one image of N sites and K topics.
%!function ok = is_complete_state (text, N, K)
%!  ok = false;
%!  if (isempty (text) || text(end) != "\n")
%!    return;
%!  endif
%!  lines = strsplit (text(1:end-1), "\n");
%!  if (numel (lines) != 3 || ! strcmp (lines{2}, "1"))
%!    return;
%!  endif
%!  values = sscanf (lines{3}, "%d");
%!  ok = (numel (values) == N + 1 && values(1) == N && all (values(2:end) < K)
%!        && lines{3}(end) == " ");
%!endfunction

## The names in WORK other than the dump and the child's own files.
%!function names = drafts (work)
%!  names = setdiff ({dir(work).name}, {".", "..", "state.dat", "child.m", "child.log"});
%!endfunction

%!function pid = start_child (script, log)
%!  octave = fullfile (OCTAVE_HOME (), "bin", "octave-cli");
%!  pid = system (sprintf ("exec '%s' --no-history --no-init-file --no-window-system --quiet '%s' > '%s' 2>&1",
%!                         octave, script, log), false, "async");
%!endfunction

%!test
%! work = tempname ();
%! mkdir (work);
%! unwind_protect
%!   dump = fullfile (work, "state.dat");
%!   script = fullfile (work, "child.m");
%!   N = 50000;
%!   fid = fopen (script, "w");
%!   fprintf (fid, "addpath ('%s');\n", fileparts (which ("zel_sample_images")));
%!   fprintf (fid, "setenv ('TOPICSEG_DUMP_FILE', '%s');\nsetenv ('TOPICSEG_LOG', 'quiet');\n", dump);
%!   fprintf (fid, "labels = zel_sample_images ({speye(%d)}, {[]}, {[1 1 1]}, zeros (1, 2000));\n", N);
%!   fclose (fid);
%!   rand ("seed", 11);
%!   kills = 8;
%!   signals = SIG ();
%!   for k = 1:kills
%!     [~, ~] = unlink (dump);
%!     pid = start_child (script, fullfile (work, "child.log"));
%!     t = tic ();
%!     while (! exist (dump, "file") && toc (t) < 30)
%!       pause (0.001);
%!     endwhile
%!     assert (exist (dump, "file") == 2, "the child wrote no state in 30 s: %s",
%!             fileread (fullfile (work, "child.log")));
%!     pause (0.1 * rand ());
%!     do
%!       kill (pid, signals.STOP);
%!       waitpid (pid, WUNTRACED ());
%!       named = drafts (work);
%!       complete = cellfun (@(name) is_complete_state (fileread (fullfile (work, name)), N, 3),
%!                           named);
%!       stop_here = isempty (named) || ! all (complete);
%!       if (! stop_here)
%!         kill (pid, signals.CONT);
%!         pause (0.01 * rand ());
%!       endif
%!     until (stop_here)
%!     kill (pid, signals.KILL);
%!     waitpid (pid);
%!     assert (is_complete_state (fileread (dump), N, 3), "the dump is not a complete state");
%!   endfor
%!   left = drafts (work);
%!   assert (isempty (left), "%d kills left %d drafts: %s", kills, numel (left),
%!           strjoin (left, ", "));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (work, "s");
%! end_unwind_protect
