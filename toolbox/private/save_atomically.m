function save_atomically (file, vars)
  ## Saves the fields of the struct VARS as the variables of the MAT file
  ## FILE (version 7, which MATLAB reads too). It is written beside FILE
  ## first and then renamed over it, so that a reader finds FILE whole or
  ## not at all, also when the writer is killed.
  ## Only a regular file is replaced.
  check_replaceable (file);
  ## The tasks of a job array may share a file system across hosts.
  partial = sprintf ("%s.%s.%d.partial", file, gethostname (), getpid ());
  try
    save ("-v7", partial, "-struct", "vars");
    [status, msg] = rename (partial, file);
    if (status != 0)
      error ("cannot rename %s to %s: %s", partial, file, msg);
    endif
  catch err
    if (isfile (partial))
      delete (partial);
    endif
    rethrow (err);
  end_try_catch
endfunction
