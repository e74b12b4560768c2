function lab = srgb_to_lab (img)
  ## CIE Lab (D65 white) of an sRGB photo in [0, 1], with the usual constants
  ## so that any library's sRGB-to-Lab gives the same values to rounding. A
  ## grey photo is taken as R = G = B.
  if (size (img, 3) == 1)
    img = repmat (img, [1 1 3]);
  endif
  img = min (max (img, 0), 1);
  linear = img / 12.92;
  curved = img > 0.04045;
  linear(curved) = ((img(curved) + 0.055) / 1.055) .^ 2.4;
  rgb_to_xyz = [0.412453 0.357580 0.180423;
                0.212671 0.715160 0.072169;
                0.019334 0.119193 0.950227];
  white = [0.95047 1 1.08883];
  pixels = reshape (linear, [], 3) * rgb_to_xyz';
  t = pixels ./ white;
  cube = t > 0.008856;
  f = 7.787 * t + 16 / 116;
  f(cube) = t(cube) .^ (1 / 3);
  lightness = 116 * f(:, 2) - 16;
  lightness(! cube(:, 2)) = 903.3 * t(! cube(:, 2), 2);
  lab = [lightness, 500 * (f(:, 1) - f(:, 2)), 200 * (f(:, 2) - f(:, 3))];
  lab = reshape (lab, [rows(img), columns(img), 3]);
endfunction
