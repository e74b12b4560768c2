## The life of the package in a scratch prefix: pkg install, pkg load,
## pkg test, a plug-in call, pkg uninstall.
##   octave-cli --no-history package_test.m TARBALL SCRATCH
## Exits non-zero unless every step succeeds and every package test passes.
1;

function check (condition, varargin)
  if (! condition)
    error (varargin{:});
  endif
endfunction

## pkg test prints a summary of all test files and logs each file it
## processes to fntests.log in the current folder: the summary must show
## passes only, and every installed test file must have been processed.
function check_test_report (report, installed_tests)
  at = strfind (report, "\nSummary:\n");
  check (! isempty (at), "pkg test printed no summary");
  summary = report(at(end):end);
  pass = str2double (regexp (summary, '^\s*PASS\s+(\d+)', "tokens", "once",
                             "lineanchors"));
  fail = str2double (regexp (summary, '^\s*FAIL\s+(\d+)', "tokens", "once",
                             "lineanchors"));
  check (! isnan (pass) && ! isnan (fail), "pkg test printed no counts");
  check (fail == 0, "pkg test: %d package tests failed", fail);
  check (pass > 0, "pkg test ran no test");
  check (isempty (regexp (summary, 'SKIP|XFAIL|REGRESSION', "once")),
         "pkg test skipped or expected failures in some tests");
  log = fileread ("fntests.log");
  for i = 1:numel (installed_tests)
    check (! isempty (strfind (log, ["processing " installed_tests{i} "\n"])),
           "pkg test did not run %s", installed_tests{i});
  endfor
  printf ("pkg test passed all %d package tests\n", pass);
endfunction

function bytes = list_bytes (file)
  bytes = [];
  if (isfile (file))
    bytes = fileread (file);
  endif
endfunction

crash_dumps_octave_core (false);
args = argv ();
tarball = args{1};
scratch = args{2};
prefix = fullfile (scratch, "packages");
status = 1;
try
  mkdir (prefix);
  pkg ("prefix", prefix, prefix);
  pkg ("local_list", fullfile (scratch, "octave_packages"));
  ## The machine's packages (the image package among them, which the demo
  ## loads) stay visible, but their list must not change.
  global_list = pkg ("global_list");
  global_before = list_bytes (global_list);

  ## -local, also for uninstall: run as root, pkg would otherwise install
  ## for every user and rewrite the machine's list.
  pkg ("install", "-local", tarball);
  [installed, ~] = pkg ("list");
  names = cellfun (@(p) p.name, installed, "uniformoutput", false);
  check (any (strcmp (names, "topicseg")), "topicseg is not in the package list");

  pkg ("load", "topicseg");
  package_dir = installed{strcmp (names, "topicseg")}.dir;
  tests = [dir(fullfile (package_dir, "tests", "octave", "test_*.m"));
           dir(fullfile (package_dir, "tests", "package", "test_*.m"))];
  check (! isempty (tests), "no test was installed with the package");

  report = evalc ('pkg ("test", "topicseg")');
  disp (report);
  check_test_report (report, fullfile ({tests.folder}, {tests.name}));

  counts = topic_word_counts ([1; 2; 2; 3], [1; 1; 2; 2], 3, 2);
  check (isequal (counts, [1 1 0; 0 1 1]), "topic_word_counts gave a wrong count");
  usage = evalc ("help zel_sample_image");
  check (! isempty (strfind (usage, "zel_sample_image(")),
         "help zel_sample_image shows no usage");

  ## The demo, on its own photos, writes its pictures where it is told.
  pictures = fullfile (scratch, "demo_pictures");
  segmentation_demo ("out", pictures, "schedule", [2 2]);
  written = dir (fullfile (pictures, "*.png"));
  check (numel (written) >= 2, "the demo wrote no pictures into %s", pictures);

  pkg ("unload", "topicseg");
  pkg ("uninstall", "-local", "topicseg");
  [installed, ~] = pkg ("list");
  check (isempty (installed), "topicseg is still in the package list");
  check (! isfolder (package_dir), "pkg uninstall left %s", package_dir);
  check (isempty (which ("zel_sample_image")),
         "zel_sample_image is still on the path after pkg uninstall");
  check (isequal (list_bytes (global_list), global_before),
         "the machine's package list %s changed", global_list);
  printf ("package: installed, loaded, tested and uninstalled\n");
  status = 0;
catch err
  fprintf (stderr, "package test failed: %s\n", err.message);
end_try_catch
exit (status);
