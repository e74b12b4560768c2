function check_replaceable (file, caller)
  ## Errors unless FILE is a regular file or does not exist; the message
  ## starts with CALLER when given. A write that opens FILE follows a link
  ## into whatever is there, and one renamed over it replaces it: a device,
  ## a pipe or a socket named by mistake would be written into or lost.
  ## Links are followed, as opening FILE would.
  [info, err] = stat (file);
  if (err != 0 || S_ISREG (info.mode))
    return;
  endif
  prefix = "";
  if (nargin > 1)
    prefix = [caller ": "];
  endif
  if (S_ISDIR (info.mode))
    error ("%scannot write %s: it is a folder", prefix, file);
  endif
  error ("%scannot write %s: it is not a regular file (a device, a pipe or a socket)",
         prefix, file);
endfunction
