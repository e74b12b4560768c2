function opts = check_segment_options (opts, caller)
  ## What the options of add_segment_options must satisfy together: lambda
  ## and alpha become one value per topic, and the neighbour that sets a
  ## site's scale must be one of the neighbours it is tied to.
  opts.lambda = per_topic (opts.lambda, opts.K, "lambda", caller);
  opts.alpha = per_topic (opts.alpha, opts.K, "alpha", caller);
  if (opts.scale_neighbour > opts.neighbours)
    error ("%s: scale_neighbour (%d) must not exceed neighbours (%d)",
           caller, opts.scale_neighbour, opts.neighbours);
  endif
endfunction

function values = per_topic (values, K, name, caller)
  if (isscalar (values))
    values = repmat (values, 1, K);
  elseif (numel (values) != K)
    error ("%s: %s must be one value or K = %d values, not %d",
           caller, name, K, numel (values));
  endif
  values = values(:).';
endfunction
