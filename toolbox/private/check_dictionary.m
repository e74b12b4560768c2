function ok = check_dictionary (dict, caller)
  ## A dictionary as topicseg_dictionary makes it: V centres, each as long as
  ## the word descriptor its bins and blurs give (the texture and two chroma
  ## values). True when it is one, so that it serves as a validator too.
  fields = {"V", "centres", "orientation_bins", "blur_sigmas", ...
            "integration_sigma", "chroma_weight"};
  ok = isstruct (dict) && isscalar (dict) && all (isfield (dict, fields));
  if (ok)
    ok = (isnumeric (dict.centres) && rows (dict.centres) == dict.V
          && columns (dict.centres) == dict.orientation_bins * numel (dict.blur_sigmas) + 2);
  endif
  if (! ok)
    error ("%s: DICT must be a dictionary of topicseg_dictionary (fields %s)",
           caller, strjoin (fields, ", "));
  endif
endfunction
