## Runs the %! blocks of one test file against the built plug-ins:
##   octave-cli --no-history run_octave_test.m MEX_DIR TEST_FILE
## Exits non-zero unless every block passes.
crash_dumps_octave_core(false);
args = argv();
mex_dir = args{1};
test_file = args{2};
addpath(mex_dir);
addpath(fileparts(test_file));
[passed, total] = test(test_file, "quiet", stdout);
printf("%s: %d of %d blocks passed\n", test_file, passed, total);
exit(double(total == 0 || passed < total));
