function descriptors = word_descriptors (img, sites, dict)
  ## What a visual word describes of each site: its texture (topicseg_texture
  ## with the dictionary's bins, blurs and window) and, weighted by
  ## dict.chroma_weight, its mean chroma (Lab a and b, divided by 100), so
  ## that two textures alike but for their colour get different words. A grey
  ## photo's chroma is 0.
  texture = topicseg_texture (img, sites, "orientation_bins", dict.orientation_bins,
                              "blur_sigmas", dict.blur_sigmas,
                              "integration_sigma", dict.integration_sigma);
  lab = srgb_to_lab (img);
  n = rows (texture);
  pixels = accumarray (sites(:), 1, [n 1]);
  chroma = zeros (n, 2);
  for channel = 2:3
    chroma(:, channel - 1) = accumarray (sites(:), reshape (lab(:, :, channel), [], 1),
                                         [n 1]) ./ pixels;
  endfor
  descriptors = [texture, dict.chroma_weight * chroma / 100];
endfunction
