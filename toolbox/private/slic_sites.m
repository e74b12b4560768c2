function site_map = slic_sites (lab, step, compactness, rounds)
  ## SLIC superpixels of a Lab photo, written out so that any array library
  ## can repeat it: cluster centres start in the middle of the cells of a grid
  ## of about STEP pixels; each round every pixel joins the nearest of the
  ## centres of its own grid cell and the eight cells around it, by
  ## dLab^2 + (COMPACTNESS / STEP)^2 * dxy^2 (ties to the first candidate in
  ## the order of the row offsets -1, 0, 1, each with column offsets -1, 0,
  ## 1), and then every centre moves to the mean Lab colour and position of
  ## its pixels (a centre without pixels stays). The sites are the distinct
  ## labels after the last round, numbered 1..N in centre order; a site need
  ## not be connected.
  [H, W, ~] = size (lab);
  ny = max (1, round (H / step));
  nx = max (1, round (W / step));
  [pixel_r, pixel_c] = ndgrid (1:H, 1:W);
  pixel_r = pixel_r(:);
  pixel_c = pixel_c(:);
  cell_r = min (floor ((pixel_r - 1) * ny / H), ny - 1);
  cell_c = min (floor ((pixel_c - 1) * nx / W), nx - 1);
  colour = reshape (lab, [], 3);

  [grid_r, grid_c] = ndgrid (0:ny-1, 0:nx-1);
  centre_r = (grid_r(:) + 0.5) * H / ny + 0.5;
  centre_c = (grid_c(:) + 0.5) * W / nx + 0.5;
  nearest = sub2ind ([H W], min (round (centre_r), H), min (round (centre_c), W));
  centre_colour = colour(nearest, :);
  centres = ny * nx;

  weight = (compactness / step) ^ 2;
  label = zeros (H * W, 1);
  for round_number = 1:rounds
    best = Inf (H * W, 1);
    for dr = -1:1
      for dc = -1:1
        r = cell_r + dr;
        c = cell_c + dc;
        inside = find (r >= 0 & r < ny & c >= 0 & c < nx);
        k = r(inside) + c(inside) * ny + 1;
        d = sum ((colour(inside, :) - centre_colour(k, :)) .^ 2, 2) ...
            + weight * ((pixel_r(inside) - centre_r(k)) .^ 2
                        + (pixel_c(inside) - centre_c(k)) .^ 2);
        closer = d < best(inside);
        best(inside(closer)) = d(closer);
        label(inside(closer)) = k(closer);
      endfor
    endfor
    count = accumarray (label, 1, [centres 1]);
    held = count > 0;
    mean_of = @(values) accumarray (label, values, [centres 1])(held) ./ count(held);
    for channel = 1:3
      centre_colour(held, channel) = mean_of (colour(:, channel));
    endfor
    centre_r(held) = mean_of (pixel_r);
    centre_c(held) = mean_of (pixel_c);
  endfor
  [~, ~, site_map] = unique (label);
  site_map = reshape (site_map, H, W);
endfunction
