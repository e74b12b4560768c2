## The dump file of the multi-image samplers under concurrency and planted
## paths. Two Octave processes sample at the same time while this one reads
## /tmp/sample_stater.dat in a loop: every read must be one complete state
## of one of the writers. A symbolic link or a read-only file at the path
## is replaced, never followed or written through; a directory there ends
## the call with the dump-file error; no temporary file is left behind.

%!function octave = child_octave ()
%!  octave = fullfile (OCTAVE_HOME (), "bin", "octave-cli");
%!  if (! exist (octave, "file"))
%!    octave = "octave-cli";
%!  endif
%!endfunction

## Parses one read of the dump file; returns the site counts of its images
## (empty when the text is not one complete state) and the sample number.
%!function [sites, sample] = parse_state (text, K)
%!  sites = [];
%!  sample = NaN;
%!  if (isempty (text) || text(end) != "\n")
%!    return;
%!  endif
%!  lines = strsplit (text(1:end-1), "\n");
%!  if (numel (lines) < 2 || isempty (regexp (lines{1}, '^\d+$', "once"))
%!      || isempty (regexp (lines{2}, '^\d+$', "once")))
%!    return;
%!  endif
%!  J = str2double (lines{2});
%!  if (numel (lines) != J + 2)
%!    return;
%!  endif
%!  found = zeros (1, J);
%!  for i = 1:J
%!    ## N_i, a blank, then N_i labels each followed by a blank.
%!    if (isempty (regexp (lines{i + 2}, '^(\d+ )+$', "once")))
%!      return;
%!    endif
%!    values = sscanf (lines{i + 2}, "%d");
%!    if (values(1) != numel (values) - 1 || any (values(2:end) >= K))
%!      return;
%!    endif
%!    found(i) = values(1);
%!  endfor
%!  sites = found;
%!  sample = str2double (lines{1});
%!endfunction

%!function t = ifelse_first (texts)
%!  if (isempty (texts))
%!    t = "";
%!  else
%!    t = texts{1};
%!  endif
%!endfunction

%!function drafts = leftover_drafts ()
%!  drafts = glob ("/tmp/sample_stater.dat.*");
%!endfunction

## A small call of the plug-in with the given sites per image.
%!function labels = sample_images (sites, NI)
%!  J = numel (sites);
%!  A = cell (1, J); X = cell (1, J); alpha = cell (1, J);
%!  for i = 1:J
%!    A{i} = ones (sites(i)) / 2 + eye (sites(i)) / 2;
%!    X{i} = [];
%!    alpha{i} = [1 1 1];
%!  endfor
%!  labels = zel_sample_images (A, X, alpha, NI);
%!endfunction

%!shared quiet
%! quiet = quiet_plugins ();

%!test
%! path = "/tmp/sample_stater.dat";
%! work = tempname ();
%! mkdir (work);
%! unwind_protect
%!   mex_dir = fileparts (which ("zel_sample_images"));
%!   this_dir = fileparts (mfilename ("fullpath"));
%!   ## Each writer repeats calls of many samples for about 3 seconds, with
%!   ## its own number of images and sites, so that a read tells them apart.
%!   writers = {[5 3], [4 4 2]};
%!   for w = 1:2
%!     script = fullfile (work, sprintf ("writer%d.m", w));
%!     fid = fopen (script, "w");
%!     fprintf (fid, "addpath ('%s');\n", mex_dir);
%!     fprintf (fid, "sites = %s; J = numel (sites);\n", mat2str (writers{w}));
%!     fprintf (fid, "A = cell (1, J); X = cell (1, J); alpha = cell (1, J);\n");
%!     fprintf (fid, "for i = 1:J, A{i} = rand (sites(i)); X{i} = []; alpha{i} = [1 1 1]; end\n");
%!     fprintf (fid, "t = tic; while toc (t) < 3, zel_sample_images (A, X, alpha, ones (1, 50)); end\n");
%!     fprintf (fid, "fclose (fopen ('%s', 'w'));\n", fullfile (work, sprintf ("done%d", w)));
%!     fclose (fid);
%!   endfor
%!   ## A state an earlier test left there is no writer's: start without one.
%!   if (exist (path, "file"))
%!     delete (path);
%!   endif
%!   command = sprintf ("%s --no-history --no-init-file --no-window-system --quiet", child_octave ());
%!   for w = 1:2
%!     system (sprintf ("%s '%s' > '%s' 2>&1 &", command, fullfile (work, sprintf ("writer%d.m", w)),
%!                      fullfile (work, sprintf ("writer%d.log", w))));
%!   endfor
%!   reads = 0;
%!   seen = [false false];
%!   bad = {};
%!   t = tic;
%!   while (! (exist (fullfile (work, "done1"), "file") && exist (fullfile (work, "done2"), "file"))
%!          && toc (t) < 60)
%!     [fid, msg] = fopen (path, "r");
%!     if (fid < 0)
%!       continue;  # not written yet
%!     endif
%!     text = fread (fid, Inf, "char=>char")';
%!     fclose (fid);
%!     reads++;
%!     sites = parse_state (text, 3);
%!     match = cellfun (@(s) isequal (s, sites), writers);
%!     if (! any (match))
%!       bad{end+1} = text;
%!     else
%!       seen |= match;
%!     endif
%!   endwhile
%!   assert (exist (fullfile (work, "done1"), "file") && exist (fullfile (work, "done2"), "file"),
%!           "the writers did not finish: %s", fileread (fullfile (work, "writer1.log")));
%!   assert (isempty (bad), "%d of %d reads were not one writer's complete state; the first:\n%s",
%!           numel (bad), reads, ifelse_first (bad));
%!   assert (reads > 20);
%!   assert (seen, [true true]);
%!   assert (leftover_drafts (), {});
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (work, "s");
%! end_unwind_protect

## A planted link is replaced by the file itself; what it pointed to is
## untouched.
%!test
%! path = "/tmp/sample_stater.dat";
%! target = tempname ();
%! fid = fopen (target, "w"); fprintf (fid, "keep me\n"); fclose (fid);
%! unwind_protect
%!   unlink (path);
%!   assert (symlink (target, path), 0);
%!   sample_images ([3 2], [1 1]);
%!   assert (fileread (target), "keep me\n");
%!   [info, err] = lstat (path);
%!   assert (err, 0);
%!   assert (S_ISLNK (info.mode), false);
%!   assert (S_ISREG (info.mode), true);
%!   [sites, sample] = parse_state (fileread (path), 3);
%!   assert ([sites, sample], [3 2 2]);
%!   assert (leftover_drafts (), {});
%! unwind_protect_cleanup
%!   unlink (target);
%! end_unwind_protect

## A read-only file is replaced, not written through.
%!test
%! path = "/tmp/sample_stater.dat";
%! unlink (path);
%! fid = fopen (path, "w"); fprintf (fid, "old state\n"); fclose (fid);
%! chmod_status = system (sprintf ("chmod 0444 '%s'", path));
%! assert (chmod_status, 0);
%! sample_images ([2 2 2], [0 1 1]);
%! [sites, sample] = parse_state (fileread (path), 3);
%! assert ([sites, sample], [2 2 2 3]);
%! assert (leftover_drafts (), {});

## A directory in the way ends the call with the dump-file error, and no
## temporary file stays behind.
%!test
%! path = "/tmp/sample_stater.dat";
%! unlink (path);
%! assert (mkdir (path));
%! unwind_protect
%!   try
%!     sample_images ([3 2], 1);
%!     error ("the call succeeded with a directory at the dump file's path");
%!   catch err
%!     ## The fixed sentence first, then which file and why.
%!     assert (err.message, ["zel_sample_images: Unable to open tmp files to save the sampler state: " ...
%!             "cannot replace /tmp/sample_stater.dat: Is a directory"]);
%!   end_try_catch
%!   assert (leftover_drafts (), {});
%! unwind_protect_cleanup
%!   rmdir (path);
%! end_unwind_protect
