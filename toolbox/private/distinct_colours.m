function colours = distinct_colours (n)
  ## N colours (one row each) for the labels of a map of many regions, the
  ## same on every run and in the Python package: hues a golden angle apart,
  ## lighter and darker in turn, so that labels of nearby numbers (neighbours,
  ## in a map numbered by first pixel) never look alike.
  k = (0:n-1)';
  hue = mod (k * 0.618033988749895, 1);
  pure = min (max (abs (mod (hue * 6 + [0 4 2], 6) - 3) - 1, 0), 1);
  value = 0.7 + 0.25 * (mod (k, 2) == 0);
  colours = value .* (0.15 + 0.85 * pure);
endfunction
