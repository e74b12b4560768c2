function check_dictionary (dict, caller)
  ## A dictionary as topicseg_dictionary makes it: V centres, each as long as
  ## the descriptor its bins and blurs give.
  fields = {"V", "centres", "orientation_bins", "blur_sigmas"};
  ok = isstruct (dict) && isscalar (dict) && all (isfield (dict, fields));
  if (ok)
    ok = (isnumeric (dict.centres) && rows (dict.centres) == dict.V
          && columns (dict.centres) == dict.orientation_bins * numel (dict.blur_sigmas));
  endif
  if (! ok)
    error ("%s: DICT must be a dictionary of topicseg_dictionary (fields %s)",
           caller, strjoin (fields, ", "));
  endif
endfunction
