## topicseg_segment and segmentation_demo with "quiet" write nothing on the
## terminal, on either stream; without it the plug-ins' lines are there as
## ever. Each case runs in a child Octave, since evalc cannot capture what a
## plug-in writes to standard error.

%!function [out, err] = child_output (code)
%!  folders = cellfun (@(name) fileparts (which (name)),
%!                     {"zel_sample_images", "topicseg_segment", "segmentation_demo"},
%!                     "uniformoutput", false);
%!  script = [tempname() ".m"];
%!  files = {[tempname() ".out"], [tempname() ".err"]};
%!  fid = fopen (script, "w");
%!  fprintf (fid, "addpath ('%s');\n", folders{:});
%!  fprintf (fid, "%s\n", code);
%!  fclose (fid);
%!  octave = fullfile (OCTAVE_HOME (), "bin", "octave-cli");
%!  unwind_protect
%!    ## The caller's own log setting must not decide the case.
%!    status = system (sprintf ('env -u TOPICSEG_LOG "%s" --no-history --no-init-file --no-window-system --quiet "%s" > "%s" 2> "%s"',
%!                              octave, script, files{:}));
%!    out = fileread (files{1});
%!    err = fileread (files{2});
%!    assert (status, 0, err);
%!  unwind_protect_cleanup
%!    delete (script, files{:});
%!  end_unwind_protect
%!endfunction

%!shared photo
%! ## From the source tree the functions and the demo sit in toolbox/; in
%! ## the package the functions are on the path already.
%! test_dir = fileparts (file_in_loadpath ("test_topicseg_quiet.m"));
%! toolbox = fullfile (test_dir, "..", "..", "toolbox");
%! if (isfile (fullfile (toolbox, "topicseg_segment.m")))
%!   addpath (toolbox);
%! endif
%! addpath (fullfile (toolbox, "demo"));
%! photo = "img = repmat (linspace (0, 1, 96), 96, 1); img(:, 49:end) = 1 - img(:, 49:end);";

%!test
%! [out, err] = child_output ([photo "seg = topicseg_segment (img, 'K', 2, 'schedule', [2 2], 'quiet', true);"]);
%! assert (isempty (out), true, ["standard output: " out]);
%! assert (isempty (err), true, ["standard error: " err]);
%! [out, err] = child_output ([photo "seg = topicseg_segment (img, 'K', 2, 'schedule', [2 2]);"]);
%! assert (isempty (out), true, ["standard output: " out]);
%! assert (! isempty (strfind (err, "Arguments OK")));
%! assert (! isempty (strfind (err, "Collected sample 2/2")));

%!test
%! pictures = tempname ();
%! unwind_protect
%!   [out, err] = child_output ([photo sprintf("imwrite (img, '%s.png');", pictures) ...
%!     sprintf("segmentation_demo ('photos', '%s.png', 'out', '%s', 'K', 2, 'schedule', [2 2], 'quiet', true);", pictures, pictures)]);
%!   assert (isempty (out), true, ["standard output: " out]);
%!   assert (isempty (err), true, ["standard error: " err]);
%!   assert (numel (dir (fullfile (pictures, "*.png"))), 3);
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   if (isfolder (pictures))
%!     rmdir (pictures, "s");
%!   endif
%!   delete ([pictures ".png"]);
%! end_unwind_protect
