function ok = check_dictionary (dict, caller)
  ## A dictionary as topicseg_dictionary makes it: V centres, each as long as
  ## the word descriptor its bins and blurs give (the texture and two chroma
  ## values), all finite: a NaN centre is nearest to no descriptor, and
  ## every site would get the same word. True when it is one, so that it
  ## serves as a validator too; otherwise the error names what is wrong.
  fields = {"V", "centres", "orientation_bins", "blur_sigmas", ...
            "integration_sigma", "chroma_weight"};
  if (! (isstruct (dict) && isscalar (dict) && all (isfield (dict, fields))))
    error ("%s: DICT must be a dictionary of topicseg_dictionary (fields %s)",
           caller, strjoin (fields, ", "));
  endif
  if (! (isnumeric (dict.V) && isreal (dict.V) && isscalar (dict.V)
         && dict.V == fix (dict.V) && dict.V >= 2))
    error ("%s: DICT must be a dictionary of topicseg_dictionary: its V must be a whole number of at least 2",
           caller);
  endif
  if (! (isnumeric (dict.orientation_bins) && isscalar (dict.orientation_bins)
         && isnumeric (dict.blur_sigmas)))
    error ("%s: DICT must be a dictionary of topicseg_dictionary (fields %s)",
           caller, strjoin (fields, ", "));
  endif
  width = dict.orientation_bins * numel (dict.blur_sigmas) + 2;
  centres = dict.centres;
  if (! (isnumeric (centres) && isreal (centres) && ismatrix (centres)
         && rows (centres) == dict.V && columns (centres) == width))
    error (["%s: DICT must be a dictionary of topicseg_dictionary: its centres must be ", ...
            "V = %d rows of %d numbers (%d orientation bins times %d blurs, and two chroma ", ...
            "values), not %s"], caller, dict.V, width, dict.orientation_bins,
           numel (dict.blur_sigmas), describe (centres));
  endif
  bad = ! isfinite (centres);
  if (any (bad(:)))
    error (["%s: DICT must be a dictionary of topicseg_dictionary: its centres must be ", ...
            "finite numbers, and %d of them (in centre %d first) are NaN or Inf"],
           caller, nnz (bad), find (any (bad, 2), 1));
  endif
  ok = true;
endfunction

function text = describe (value)
  if (isnumeric (value))
    text = sprintf ("a %s array", strjoin (arrayfun (@num2str, size (value), "uniformoutput", false), "-by-"));
  else
    text = sprintf ("a %s", class (value));
  endif
endfunction
