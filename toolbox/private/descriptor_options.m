function options = descriptor_options (dict)
  ## What a dictionary's word descriptor depends on, as the inputs of
  ## topicseg_pipeline's "descriptors" and "prepare" steps.
  options = {double(dict.orientation_bins), double(dict.blur_sigmas(:).'), ...
             double(dict.integration_sigma), double(dict.chroma_weight)};
endfunction
