function guard = scoped_setenv (name, value)
  ## Sets the environment variable NAME to VALUE until GUARD is cleared, then
  ## gives back the caller's value. Unset and empty mean the same to the
  ## plug-ins, so an empty value is restored as unset.
  previous = getenv (name);
  setenv (name, value);
  guard = onCleanup (@() restore (name, previous));
endfunction

function restore (name, previous)
  if (isempty (previous))
    unsetenv (name);
  else
    setenv (name, previous);
  endif
endfunction
