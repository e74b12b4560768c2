## The Octave half of bench/quality: builds the texture mosaics, segments each
## set of mosaics with topicseg_segment and with spectral clustering (eigs +
## k-means), and saves every mosaic with its truth, sites, features and labels
## for the Python half (peers.py), which runs the other peers and scores all.
##   octave-cli --no-history --no-init-file mosaics.m OUTDIR TEXTURE_DIR
## TEXTURE_DIR holds brick.png, grass.png and gravel.png (CC0 textures of
## Debian's python3-skimage); the tulips come from data/. The "apart" sets
## add two textures this script synthesises.
1;

## The pool of five textures, each a 512-by-512 tile (a 256-by-256 texture
## mirrored into its four quadrants, so that any crop is seamless) in grey
## and in colour. The grey textures are shown at half size (bricks about 20
## pixels long); in colour they are tinted, the two brick patterns alike so
## that only their orientation tells them apart.
function pool = texture_pool (root, texture_dir)
  half = @(t) (t(1:2:end, 1:2:end, :) + t(2:2:end, 1:2:end, :)
               + t(1:2:end, 2:2:end, :) + t(2:2:end, 2:2:end, :)) / 4;
  read = @(name) double (imread (fullfile (texture_dir, name))) / 255;
  brick = half (read ("brick.png"));
  grey = {brick, rot90(brick), half(read ("grass.png")), half(read ("gravel.png"))};
  tints = [0.85 0.50 0.40; 0.85 0.50 0.40; 0.50 0.75 0.35; 0.70 0.65 0.60];
  colour = cell (1, 5);
  for t = 1:4
    colour{t} = grey{t} .* reshape (tints(t, :) / mean (tints(t, :)), 1, 1, 3);
    colour{t} = min (colour{t}, 1);
  endfor
  tulips = double (imread (fullfile (root, "data", "tulips.png")))(33:288, 33:288, :) / 255;
  colour{5} = tulips;
  grey{5} = tulips(:, :, 1) * 0.299 + tulips(:, :, 2) * 0.587 + tulips(:, :, 3) * 0.114;
  mirror = @(t) [t, fliplr(t); flipud(t), rot90(t, 2)];
  pool = struct ("name", {"brick", "brick_turned", "grass", "gravel", "tulips"},
                 "grey", cellfun (mirror, grey, "uniformoutput", false),
                 "colour", cellfun (mirror, colour, "uniformoutput", false));
endfunction

## A random Voronoi partition of a SIDE-by-SIDE square into 2K cells, two
## per class, each class filled with a random crop of its texture.
function [img, truth] = mosaic (tiles, side)
  K = numel (tiles);
  cells = 2 * K;
  centres = 1 + rand (cells, 2) * (side - 1);
  cell_class = mod (randperm (cells) - 1, K) + 1;
  [r, c] = ndgrid (1:side, 1:side);
  d = (r(:) - centres(:, 1)') .^ 2 + (c(:) - centres(:, 2)') .^ 2;
  [~, nearest] = min (d, [], 2);
  truth = reshape (cell_class(nearest), side, side);
  img = uint8 (round (255 * fill_classes (tiles, truth)));
endfunction

## The five grey classes of the "apart" sets: the three photographed
## textures at half size and two synthesised ones (wavy stripes and streaks
## of noise, drawn at the tile's size), every tile brought to one grey
## level and contrast, so that only the texture tells the classes apart.
function pool = apart_pool (texture_dir)
  half = @(t) (t(1:2:end, 1:2:end) + t(2:2:end, 1:2:end)
               + t(1:2:end, 2:2:end) + t(2:2:end, 2:2:end)) / 4;
  read = @(name) double (imread (fullfile (texture_dir, name))) / 255;
  mirror = @(t) [t, fliplr(t); flipud(t), rot90(t, 2)];
  ## The synthesised textures draw from a seed of their own: they are the
  ## same in every run and every set.
  randn ("state", 1);
  photographed = cellfun (@(name) mirror (half (read (name))),
                          {"brick.png", "grass.png", "gravel.png"},
                          "uniformoutput", false);
  tiles = [photographed, {wavy_stripes(512), streaks(512)}];
  matched = @(t) min (max ((t - mean (t(:))) / std (t(:)) * 0.13 + 0.47, 0), 1);
  pool = struct ("name", {"brick", "grass", "gravel", "stripes", "streaks"},
                 "grey", cellfun (matched, tiles, "uniformoutput", false));
endfunction

## White noise of an N-by-N torus, low-pass filtered by a Gaussian of the
## given spreads (pixels) along and across the direction ANGLE (degrees).
function field = filtered_noise (n, along, across, angle)
  f = [0:n/2-1, -n/2:-1] / n;
  [fr, fc] = ndgrid (f, f);
  u = fr * cosd (angle) + fc * sind (angle);
  v = -fr * sind (angle) + fc * cosd (angle);
  gain = exp (-2 * pi ^ 2 * ((u * along) .^ 2 + (v * across) .^ 2));
  field = real (ifft2 (fft2 (randn (n)) .* gain));
  field = (field - mean (field(:))) / std (field(:));
endfunction

## Stripes about 9 pixels apart (N / hypot (49, 28) for N = 512: whole
## periods across the torus), their normal 30 degrees off the columns,
## bent by a slow noise field.
function t = wavy_stripes (n)
  [r, c] = ndgrid (0:n-1, 0:n-1);
  wobble = filtered_noise (n, 24, 24, 0);
  t = sin (2 * pi * (49 * r + 28 * c) / n + 1.2 * wobble);
endfunction

## Noise drawn out along 120 degrees into streaks about 16 pixels long.
function t = streaks (n)
  t = filtered_noise (n, 8, 1.2, 120);
endfunction

## A Voronoi partition of a SIDE-by-SIDE square into 2K cells whose centres
## keep some distance, two cells per class, and no two cells of one class
## touching (not even at a corner): every class lies in two separate pieces.
function [img, truth] = mosaic_apart (tiles, side)
  K = numel (tiles);
  cells = 2 * K;
  do
    [nearest, touching] = spaced_cells (cells, side);
    cell_class = apart_classes (touching, K);
  until (! isempty (cell_class))
  truth = reshape (cell_class(nearest), side, side);
  img = uint8 (round (255 * fill_classes (tiles, truth)));
endfunction

## Voronoi cells of CELLS centres drawn at least 0.6 side/sqrt(CELLS) apart
## (dart throwing), and which cells touch, in 8-connectivity.
function [nearest, touching] = spaced_cells (cells, side)
  spacing = 0.6 * side / sqrt (cells);
  centres = zeros (0, 2);
  while (rows (centres) < cells)
    candidate = 1 + rand (1, 2) * (side - 1);
    if (all (sum ((centres - candidate) .^ 2, 2) >= spacing ^ 2))
      centres(end + 1, :) = candidate;
    endif
  endwhile
  [r, c] = ndgrid (1:side, 1:side);
  d = (r(:) - centres(:, 1)') .^ 2 + (c(:) - centres(:, 2)') .^ 2;
  [~, nearest] = min (d, [], 2);
  ids = reshape (nearest, side, side);
  touching = false (cells);
  pairs = [reshape(ids(:, 1:end-1), [], 1), reshape(ids(:, 2:end), [], 1);
           reshape(ids(1:end-1, :), [], 1), reshape(ids(2:end, :), [], 1);
           reshape(ids(1:end-1, 1:end-1), [], 1), reshape(ids(2:end, 2:end), [], 1);
           reshape(ids(1:end-1, 2:end), [], 1), reshape(ids(2:end, 1:end-1), [], 1)];
  touching(sub2ind ([cells cells], pairs(:, 1), pairs(:, 2))) = true;
  touching = (touching | touching') & ! eye (cells);
endfunction

## A class for every cell, each class twice, no two touching cells of one
## class; empty when a few hundred random draws find none.
function cell_class = apart_classes (touching, K)
  for attempt = 1:500
    cell_class = mod (randperm (rows (touching)) - 1, K) + 1;
    same = cell_class' == cell_class;
    if (! any (same(:) & touching(:)))
      return;
    endif
  endfor
  cell_class = [];
endfunction

## Each class of TRUTH filled with a random crop of its tile.
function img = fill_classes (tiles, truth)
  side = rows (truth);
  channels = size (tiles{1}, 3);
  img = zeros (side, side, channels);
  for k = 1:numel (tiles)
    offset = randi (rows (tiles{k}) - side + 1, 1, 2) - 1;
    crop = tiles{k}(offset(1) + (1:side), offset(2) + (1:side), :);
    mask = repmat (truth == k, [1 1 channels]);
    img(mask) = crop(mask);
  endfor
endfunction

## Spectral clustering of one photo's sites: the top K eigenvectors of the
## normalised affinity D^-1/2 A D^-1/2 (eigs), rows scaled to unit length,
## then the best of 10 k-means runs.
function labels = spectral_labels (A, K)
  degree = full (sum (A, 2));
  scale = spdiags (1 ./ sqrt (max (degree, realmin)), 0, rows (A), rows (A));
  M = scale * A * scale;
  M = (M + M') / 2;
  [U, ~] = eigs (M, K, "la");
  U = U ./ max (sqrt (sum (U .^ 2, 2)), realmin);
  labels = best_kmeans (U, K, 10);
endfunction

## Lloyd's k-means from k-means++ starts drawn with rand; the run of the
## lowest within-cluster sum of squares wins.
function best = best_kmeans (points, K, runs)
  n = rows (points);
  least = Inf;
  for run = 1:runs
    centres = points(randi (n), :);
    for k = 2:K
      d = min (squared_distances (points, centres), [], 2);
      centres(k, :) = points(find (cumsum (d) >= rand () * sum (d), 1), :);
    endfor
    labels = zeros (n, 1);
    for step = 1:100
      [d, assigned] = min (squared_distances (points, centres), [], 2);
      if (isequal (assigned, labels))
        break;
      endif
      labels = assigned;
      for k = 1:K
        if (any (labels == k))
          centres(k, :) = mean (points(labels == k, :), 1);
        endif
      endfor
    endfor
    if (sum (d) < least)
      least = sum (d);
      best = labels;
    endif
  endfor
endfunction

function d = squared_distances (points, centres)
  d = sum (points .^ 2, 2) + sum (centres .^ 2, 2)' - 2 * points * centres';
endfunction

function F = standardised (F)
  spread = std (F, 0, 1);
  spread(spread == 0) = 1;
  F = (F - mean (F, 1)) ./ spread;
endfunction

## Segments one set of mosaics (one run of topicseg_segment over all of
## them), runs the spectral peers on each and saves the set; returns
## topicseg_segment's seconds.
function seconds = segment_set (file, mode, names, imgs, truth, set_number)
  K = numel (names);
  side = rows (truth{1});
  photos = numel (imgs);
  t = tic ();
  seg = topicseg_segment (imgs, "K", K, "quiet", true);
  seconds = toc (t);
  sites = {seg.sites};
  X = T = A_colour = A_texture = cell (1, photos);
  topicseg = spectral_colour = spectral_texture = cell (1, photos);
  for j = 1:photos
    X{j} = topicseg_features (imgs{j}, sites{j});
    T{j} = topicseg_texture (imgs{j}, sites{j});
    A_colour{j} = topicseg_affinity (X{j});
    A_texture{j} = topicseg_affinity (standardised ([X{j}, T{j}]));
    rand ("state", set_number);
    spectral_colour{j} = spectral_labels (A_colour{j}, K);
    spectral_texture{j} = spectral_labels (A_texture{j}, K);
    topicseg{j} = seg(j).label_image;
  endfor
  textures = strjoin (names, ",");
  save ("-v7", file, "mode", "K", "side", "textures", "imgs", "truth",
        "sites", "X", "T", "A_colour", "A_texture", "topicseg",
        "spectral_colour", "spectral_texture");
  printf ("set %2d: %-6s K = %d, %d px, %s\n", set_number, mode, K, side, textures);
  fflush (stdout);
endfunction

crash_dumps_octave_core (false);
args = argv ();
out_dir = args{1};
texture_dir = args{2};
root = fileparts (fileparts (fileparts (mfilename ("fullpath"))));
addpath (fullfile (root, "build", "mex"), fullfile (root, "toolbox"));
if (! isfolder (out_dir))
  mkdir (out_dir);
endif
set_file = @(n) fullfile (out_dir, sprintf ("set_%02d.mat", n));

pool = texture_pool (root, texture_dir);
sizes = [128 192 256];
photos_per_set = 3;
set_number = 0;
topicseg_seconds = 0;
for modes = {"grey", "colour"}
  mode = modes{1};
  for K = 2:5
    for side = sizes
      set_number += 1;
      ## Every set draws from its own fixed seed.
      rand ("state", set_number);
      chosen = sort (randperm (numel (pool), K));
      tiles = {pool(chosen).(mode)};
      imgs = truth = cell (1, photos_per_set);
      for j = 1:photos_per_set
        [imgs{j}, truth{j}] = mosaic (tiles, side);
      endfor
      topicseg_seconds += segment_set (set_file (set_number), mode,
                                       {pool(chosen).name}, imgs, truth,
                                       set_number);
    endfor
  endfor
endfor

## Grey textures only, five classes, each in two separate cells of every
## mosaic: a class is found only by its texture, and only a label that
## means the same in both of its cells (and in every mosaic) scores.
apart = apart_pool (texture_dir);
apart_sets = 3;
apart_photos = 4;
for side = [192 256]
  for repeat = 1:apart_sets
    set_number += 1;
    rand ("state", set_number);
    imgs = truth = cell (1, apart_photos);
    for j = 1:apart_photos
      [imgs{j}, truth{j}] = mosaic_apart ({apart.grey}, side);
    endfor
    topicseg_seconds += segment_set (set_file (set_number), "apart",
                                     {apart.name}, imgs, truth, set_number);
  endfor
endfor
printf ("topicseg_segment: %.1f s for %d sets\n", topicseg_seconds, set_number);
