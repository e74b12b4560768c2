## [err, status] = child_octave_stderr (code, plugin)
## Runs CODE in a child octave-cli with the folder of PLUGIN on its path and
## returns what the child wrote to standard error, which evalc cannot
## capture from a plug-in, with the child's exit status.
function [err, status] = child_octave_stderr (code, plugin)
  mexdir = fileparts (which (plugin));
  script = [tempname() ".m"];
  errfile = [tempname() ".txt"];
  fid = fopen (script, "w");
  fprintf (fid, "addpath ('%s');\n%s\n", mexdir, code);
  fclose (fid);
  octave = fullfile (OCTAVE_HOME (), "bin", "octave-cli");
  unwind_protect
    ## The child logs as the plug-ins do by default, whatever this
    ## process has set.
    [status, ~] = system (sprintf ('env -u TOPICSEG_LOG "%s" --no-history --no-init-file --quiet "%s" 2> "%s"', ...
                                   octave, script, errfile));
    err = fileread (errfile);
  unwind_protect_cleanup
    delete (script);
    delete (errfile);
  end_unwind_protect
endfunction
