## Two users of one machine: in a sticky folder such as /tmp, the dump file
## that one user's run left cannot be replaced by another user's run. That
## run's error says which file could not be replaced and why, after the
## fixed sentence, and TOPICSEG_DUMP_FILE lets the second user sample with
## a dump file of their own. The second user is uid 65534 (nobody), reached
## with setpriv; the folder is a sticky folder of this test's own. Needs
## root; as another user the test only says it did not run.

%!function [err, status] = run_as_nobody (folder, code, dump)
%!  ## The build's own folder may lie where the second user cannot read it
%!  ## (a clone in /root): the plug-in goes along in the test's folder.
%!  plugins = fullfile (folder, "plugins");
%!  if (! exist (plugins, "dir"))
%!    mkdir (plugins);
%!    copyfile (fullfile (fileparts (which ("zel_sample_images")), "zel_sample_images.mex"), plugins);
%!  endif
%!  script = fullfile (folder, "second_user.m");
%!  fid = fopen (script, "w");
%!  fprintf (fid, "addpath ('%s');\n%s\n", plugins, code);
%!  fclose (fid);
%!  errfile = fullfile (folder, "second_user.err");
%!  octave = fullfile (OCTAVE_HOME (), "bin", "octave-cli");
%!  [status, ~] = system (sprintf (["setpriv --reuid=65534 --regid=65534 --clear-groups " ...
%!                                  "env HOME='%s' TOPICSEG_DUMP_FILE='%s' TOPICSEG_LOG=quiet " ...
%!                                  "'%s' --no-history --no-init-file --no-window-system --quiet '%s' 2> '%s'"],
%!                                 folder, dump, octave, script, errfile));
%!  err = fileread (errfile);
%!endfunction

%!shared quiet
%! quiet = quiet_plugins ();

%!function labels = sample_with_dump (dump)
%!  old = getenv ("TOPICSEG_DUMP_FILE");
%!  setenv ("TOPICSEG_DUMP_FILE", dump);
%!  unwind_protect
%!    labels = zel_sample_images ({[1 .5; .5 1]}, {[]}, {[1 1]}, [1 1]);
%!  unwind_protect_cleanup
%!    setenv ("TOPICSEG_DUMP_FILE", old);
%!  end_unwind_protect
%!endfunction

%!test
%! if (getuid () != 0)
%!   printf ("test_dump_file_second_user: not run (needs root to act as a second user)\n");
%!   return;
%! endif
%! folder = tempname ();
%! mkdir (folder);
%! unwind_protect
%!   assert (system (sprintf ("chmod 1777 '%s'", folder)), 0);
%!   theirs = fullfile (folder, "state.dat");
%!   sample_with_dump (theirs);
%!   assert (stat (theirs).uid, 0);
%!   code = ["try\n", ...
%!           "  labels = zel_sample_images ({[1 .5; .5 1]}, {[]}, {[1 1]}, [1 1]);\n", ...
%!           "  fprintf (stderr, 'sampled\\n');\n", ...
%!           "catch err\n", ...
%!           "  fprintf (stderr, '%s\\n', err.message);\n", ...
%!           "end_try_catch\n"];
%!   [err, status] = run_as_nobody (folder, code, theirs);
%!   assert (status, 0);
%!   assert (strtrim (err), ["zel_sample_images: Unable to open tmp files to save the sampler state: ", ...
%!                           "cannot replace " theirs ": Operation not permitted"]);
%!   ## Nothing of the failed run stays behind; the first user's file is intact.
%!   assert (sort ({dir(folder).name}), sort ({".", "..", "plugins", "state.dat", "second_user.m", "second_user.err"}));
%!   assert (stat (theirs).uid, 0);
%!   ## With a dump file of their own, the second user samples.
%!   own = fullfile (folder, "own_state.dat");
%!   [err, status] = run_as_nobody (folder, code, own);
%!   assert (status, 0);
%!   assert (strtrim (err), "sampled");
%!   assert (stat (own).uid, 65534);
%!   assert (strncmp (fileread (own), "2\n1\n", 4));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect
