function [site_map, n_sites] = demo_sites (lab, opts)
  ## Splits a photo into sites: SITE_MAP holds, for every pixel, the 1-based
  ## index of its site. "slic" gives superpixels, "patches" a grid of square
  ## patches of opts.patch pixels.
  switch (opts.sites)
    case "slic"
      segments = vl_slic (single (lab), opts.region_size, opts.regulariser,
                          "MinRegionSize", opts.min_region);
      ## vl_slic numbers its superpixels from 0 and may skip numbers; a
      ## superpixel may also be disconnected, so sites are the distinct labels,
      ## renumbered 1..N, and never connected components.
      [~, ~, site_map] = unique (double (segments(:)));
      site_map = reshape (site_map, size (segments));
    case "patches"
      [rows, cols] = size (lab(:, :, 1));
      patch_rows = ceil ((1:rows)' / opts.patch);
      patch_cols = ceil ((1:cols) / opts.patch);
      site_map = patch_rows + (patch_cols - 1) * max (patch_rows);
  endswitch
  n_sites = max (site_map(:));
endfunction
