function descriptors = texture_descriptors (img, site_map, bins, sigmas)
  ## One texture descriptor per site (one row each): for each blur in SIGMAS
  ## (Gaussian, in pixels), the mean gradient magnitude of the site's pixels
  ## in each of BINS unsigned orientation bins, square-rooted. The gradients
  ## are central differences of the blurred lightness (Lab L / 100), with the
  ## edge pixels repeated beyond the border.
  lightness = srgb_to_lab (img)(:, :, 1) / 100;
  n = max (site_map(:));
  pixels = accumarray (site_map(:), 1, [n 1]);
  descriptors = zeros (n, bins * numel (sigmas));
  for s = 1:numel (sigmas)
    smooth = gaussian_blur (lightness, sigmas(s));
    gx = (smooth(:, [2:end, end]) - smooth(:, [1, 1:end-1])) / 2;
    gy = (smooth([2:end, end], :) - smooth([1, 1:end-1], :)) / 2;
    magnitude = sqrt (gx .^ 2 + gy .^ 2);
    orientation = mod (atan2 (gy, gx), pi);
    bin = min (floor (orientation / pi * bins), bins - 1) + 1;
    energy = accumarray ([site_map(:), bin(:)], magnitude(:), [n bins]);
    descriptors(:, (s - 1) * bins + (1:bins)) = sqrt (energy ./ pixels);
  endfor
endfunction

function smooth = gaussian_blur (img, sigma)
  ## Separable, over a radius of ceil (3 sigma), the edges repeated.
  radius = ceil (3 * sigma);
  taps = exp (-(-radius:radius) .^ 2 / (2 * sigma ^ 2));
  taps = taps / sum (taps);
  [H, W] = size (img);
  rows_padded = img([ones(1, radius), 1:H, H * ones(1, radius)], :);
  smooth = conv2 (taps', 1, rows_padded, "valid");
  cols_padded = smooth(:, [ones(1, radius), 1:W, W * ones(1, radius)]);
  smooth = conv2 (1, taps, cols_padded, "valid");
endfunction
