## The files that topicseg_batch and segmentation_demo write where the
## caller names the folder: each replaces a regular file, or nothing, and
## never a device or a pipe that was put there, which the call leaves as it
## was and names in its error. The device is a node of /dev/null's device
## in the test's folder; creating it needs root.

%!function make_device (file)
%!  assert (system (sprintf ("mknod '%s' c 1 3", file)), 0);
%!endfunction

%!function kept (file, kind)
%!  [info, err] = lstat (file);
%!  assert (err, 0);
%!  assert (feval (kind, info.mode), true);
%!endfunction

%!shared photo, out, groups
%! pkg load image;
%! ## From the source tree the functions and the demo sit in toolbox/; in
%! ## the package the functions are on the path already.
%! toolbox = fullfile (fileparts (file_in_loadpath ("test_written_files.m")), "..", "..", "toolbox");
%! if (isfile (fullfile (toolbox, "topicseg_segment.m")))
%!   addpath (toolbox);
%! endif
%! addpath (fullfile (toolbox, "demo"));
%! out = tempname ();
%! mkdir (out);
%! photo = fullfile (out, "small.png");
%! left = repmat ((1:40) <= 16, 32, 1);
%! rand ("state", 4);
%! rgb = cat (3, 0.8 * left + 0.1, 0.2 + 0.5 * ! left, 0.3 * ones (32, 40));
%! imwrite (uint8 (255 * min (max (rgb + 0.05 * rand (size (rgb)), 0), 1)), photo);
%! groups = {photo};

## The batch's own description: a pipe there is not renamed over.
%!test
%! folder = fullfile (out, "batch_pipe");
%! mkdir (folder);
%! file = fullfile (folder, "batch.mat");
%! assert (mkfifo (file, 420), 0);
%! try
%!   topicseg_batch (groups, folder, "K", 2, "schedule", [2 2], "V", 6,
%!                   "site_size", 8, "tasks", "none");
%!   error ("the call should have failed");
%! catch err
%!   assert (err.message, sprintf ("cannot write %s: it is not a regular file (a device, a pipe or a socket)", file));
%! end_try_catch
%! kept (file, @S_ISFIFO);
%! assert (numel (dir (folder)), 3);   # ., .. and the pipe

## A task's log is opened for writing: a device there is not written into.
%!test
%! if (getuid () != 0)
%!   printf ("test_written_files: the device cases not run (mknod needs root)\n");
%!   return;
%! endif
%! folder = fullfile (out, "batch_device");
%! mkdir (folder);
%! log = fullfile (folder, "task_0001.log");
%! make_device (log);
%! try
%!   topicseg_batch (groups, folder, "K", 2, "schedule", [2 2], "V", 6,
%!                   "site_size", 8, "processes", 1);
%!   error ("the call should have failed");
%! catch err
%!   assert (err.message, sprintf ("topicseg_batch: cannot write %s: it is not a regular file (a device, a pipe or a socket)", log));
%! end_try_catch
%! kept (log, @S_ISCHR);
%! assert (! isfile (fullfile (folder, "task_0001.mat")));

## The demo's pictures: a device at one of their names is left alone.
%!test
%! if (getuid () != 0)
%!   return;
%! endif
%! warning ("off", "Octave:gnuplot-graphics", "local");
%! folder = fullfile (out, "demo_device");
%! mkdir (folder);
%! picture = fullfile (folder, "small_topics.png");
%! make_device (picture);
%! try
%!   segmentation_demo ("photos", {photo}, "out", folder, "K", 2, "V", 6,
%!                      "region_size", 8, "schedule", [2 2], "quiet", true);
%!   error ("the call should have failed");
%! catch err
%!   assert (err.message, sprintf ("segmentation_demo: cannot write %s: it is not a regular file (a device, a pipe, a socket or a folder)", picture));
%! end_try_catch
%! kept (picture, @S_ISCHR);
%! names = {dir(folder).name};
%! assert (isempty (regexp ([names{:}], "partial", "once")));

%!test
%! confirm_recursive_rmdir (false, "local");
%! rmdir (out, "s");
