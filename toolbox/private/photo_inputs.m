function inputs = photo_inputs (img)
  ## A photo of image_as_double as the first inputs of topicseg_pipeline's
  ## steps: its pixels, one column per channel, and its height.
  inputs = {reshape(img, [], size (img, 3)), rows(img)};
endfunction
