function X = demo_site_features (lab, site_map, n_sites)
  ## One observation row per site: its mean Lab colour divided by 20, then
  ## its centroid (row, column) divided by the photo's longest side. The
  ## sampler's fixed Gaussian prior refuses ten or more dimensions; colour
  ## spans a few units and position one, so colour leads and position only
  ## breaks ties between far-apart regions of the same colour.
  [rows, cols] = size (site_map);
  [r, c] = ndgrid (1:rows, 1:cols);
  pixels = accumarray (site_map(:), 1, [n_sites 1]);
  site_mean = @(values) accumarray (site_map(:), values(:), [n_sites 1]) ./ pixels;
  colour = [site_mean(lab(:, :, 1)), site_mean(lab(:, :, 2)), site_mean(lab(:, :, 3))];
  centroid = [site_mean(r), site_mean(c)];
  X = [colour / 20, centroid / max(rows, cols)];
endfunction
