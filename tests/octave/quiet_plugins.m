## guard = quiet_plugins ()
## Silences the plug-ins' log lines (TOPICSEG_LOG=quiet) until GUARD is
## cleared, so that a test file run by pkg test or by hand shows its results
## only; the caller's value comes back then. Kept in a file's %!shared
## variables, it lasts as long as the file's tests.
function guard = quiet_plugins ()
  previous = getenv ("TOPICSEG_LOG");
  setenv ("TOPICSEG_LOG", "quiet");
  guard = onCleanup (@() setenv ("TOPICSEG_LOG", previous));
endfunction
