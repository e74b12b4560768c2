## Segments a table of photos and options with topicseg_segment, for the
## Python package's test that segment gives the same results:
##   octave-cli --no-history write_cross_host.m TOOLBOX_DIR MEX_DIR OUT_FILE
## OUT_FILE (-v7) holds one struct, `cases`, with a field per case in the
## order of the table; each has
##   photo       the photo, in the class it was given in
##   class       that class (a logical photo is read back as uint8)
##   options     topicseg_segment's options by their Octave names; a field
##               `dictionary` set to true stands for the dictionary of `dict`
##   label_image, sites, labels, loglik, seed, table, regions, region_topics
##               what topicseg_segment returned
## `dict`, the dictionary those cases were given, learned here with
## topicseg_dictionary, and `group`, photos segmented together: their
## options and, a cell of one per photo, their label_image, sites, labels
## and regions, with the run's loglik, seed and table. OUT_FILE with _dict before .mat holds `dict` alone,
## as a user saves one for Python.
crash_dumps_octave_core (false);
args = argv ();
addpath (args{1});
addpath (args{2});
out_file = args{3};
[out_dir, out_name] = fileparts (out_file);
dict_file = fullfile (out_dir, [out_name "_dict.mat"]);

## Photos are made here, not read, so that no codec can change their bits
## between the hosts; each has edges, smooth gradients and texture so that
## SLIC, the dictionary and the sampler all have something to split.
function img = scene (H, W)
  [r, c] = ndgrid (linspace (0, 1, H), linspace (0, 1, W));
  disc = (r - 0.4) .^ 2 + (c - 0.6) .^ 2 < 0.08;
  stripes = 0.5 + 0.5 * sin (40 * (r + 0.3 * c));
  img = cat (3, 0.2 + 0.6 * disc + 0.1 * stripes .* (c > 0.5),
             0.3 + 0.4 * r .* ! disc,
             0.6 * (1 - c) + 0.3 * stripes .* (r > 0.6));
endfunction

short = [5 2 2];
rgb = scene (48, 64);
grey8 = uint8 (round (255 * mean (rgb, 3)));
rgba16 = uint16 (round (65535 * cat (3, rgb, 0.25 + 0.5 * rgb(:, :, 1))));
int16_photo = int16 (round (65535 * rgb - 32768));
mask = mean (rgb, 3) > 0.45;
tiny = scene (6, 9);
large = scene (1500, 2000);
patches = topicseg_sites (rgb, "method", "patches", "size", 8);
## A given map need not be patches or SLIC: vertical bands cut by the disc.
[~, band] = ndgrid (1:48, 1:64);
given = 1 + floor ((band - 1) / 8) + 8 * (mean (rgb, 3) > 0.5);
[~, ~, given] = unique (given);
given = reshape (given, 48, 64);
dict = topicseg_dictionary (rgb, patches, 6, "seed", 3);
[row, col] = ndgrid (1:48, 1:64);
speckled = min (max (rgb + 0.25 * (mod (7 * row + 13 * col, 5) / 4 - 0.5), 0), 1);
## Grey with a red corner, in 2-pixel patches: a topic of grey patches gets a
## Gaussian too flat to use, in the chains of seeds 1 and 2 but not 3.
nearly_flat = 0.5 * ones (48, 48, 3);
nearly_flat(1:2, 1:2, :) = repmat (reshape ([0.9 0.2 0.2], 1, 1, 3), 2, 2);
small = scene (40, 40);

## name, photo, options
table = {
  "colour_double", rgb, struct("K", 5, "schedule", short, "V", 8, "chains", 3, ...
                               "sample", "mode");
  "grey_uint8", grey8, struct("K", 2, "schedule", short, "V", 0, "sites", "patches", ...
                              "site_size", 6, "chains", 1, "sample", "last");
  "rgba_uint16", rgba16, struct("K", 2, "schedule", short, "V", 8, "sites", "slic", ...
                                "chains", 1);
  "int16", int16_photo, struct("K", 5, "schedule", short, "V", 8, "sites", "patches", ...
                               "chains", 3, "sample", "last", "seed", 7);
  "logical", mask, struct("K", 2, "schedule", short, "V", 0, "chains", 1, "lambda", 0);
  "tiny", tiny, struct("K", 2, "schedule", short, "V", 0, "sites", "patches", ...
                       "site_size", 3, "neighbours", 3, "scale_neighbour", 2, ...
                       "chains", 3);
  "given_sites", rgb, struct("K", 2, "schedule", short, "V", 8, "sites", given, ...
                             "chains", 1, "sample", "last", "Eta", 0.25);
  "given_dictionary", rgb, struct("K", 5, "schedule", short, "sites", patches, ...
                                  "dictionary", true, "chains", 3, "sample", "mode");
  "large", large, struct("K", 4, "schedule", [2 1], "chains", 1);
  ## A speckled photo in small sites leaves hundreds of small pieces: every
  ## piece kept, and merged up to a number of pixels.
  "regions_kept", speckled, struct("K", 5, "schedule", short, "V", 0, "site_size", 3, ...
                                   "chains", 1, "min_region", 0);
  "regions_in_pixels", speckled, struct("K", 5, "schedule", short, "V", 0, ...
                                        "site_size", 3, "chains", 1, "min_region", 40);
  ## What the samples of the kept chain say: the boundary fractions, the
  ## uncertainty, and the hierarchy over levels of its own.
  "boundaries", speckled, struct("K", 4, "schedule", [3 1 1 1 1 1], "V", 8, ...
                                 "site_size", 4, "chains", 2, "boundaries", true, ...
                                 "levels", [0.1 0.25 0.5 0.75]);
  ## Chains sampled again without the Gaussian term: the best of those when
  ## every chain fell back, else the one that did not.
  "gaussian_fallback", nearly_flat, struct("K", 4, "schedule", short, "V", 0, ...
                                           "sites", "patches", "site_size", 2, "chains", 2);
  "gaussian_fallback_kept", nearly_flat, struct("K", 4, "schedule", short, "V", 0, ...
                                                "sites", "patches", "site_size", 2, ...
                                                "chains", 3);
  ## Seeds 2 and 4 fall back on either side of seed 3, sampled at the same
  ## time.
  "gaussian_fallback_around", nearly_flat, struct("K", 4, "schedule", short, "V", 0, ...
                                                  "sites", "patches", "site_size", 2, ...
                                                  "chains", 3, "seed", 2);
  ## Fewer sites than the recipe's words: one word per site.
  "few_sites", small, struct("K", 3, "schedule", short, "chains", 2)
};

cases = struct ();
for i = 1:rows (table)
  [name, photo, options] = table{i, :};
  given_options = options;
  if (isfield (options, "dictionary"))
    given_options.dictionary = dict;
  endif
  pairs = [fieldnames(given_options), struct2cell(given_options)].';
  warning ("off", "topicseg:few_sites", "local");
  seg = topicseg_segment (photo, pairs{:}, "quiet", true);
  cases.(name) = struct ("photo", photo, "class", class (photo), "options", options,
                         "label_image", seg.label_image, "sites", seg.sites,
                         "labels", seg.labels, "loglik", seg.loglik,
                         "seed", seg.seed, "table", seg.table, "regions", seg.regions,
                         "region_topics", seg.region_topics, "boundary", [],
                         "uncertainty", [], "hierarchy", []);
  if (isfield (seg, "boundary"))
    cases.(name).boundary = seg.boundary;
    cases.(name).uncertainty = seg.uncertainty;
    cases.(name).hierarchy = seg.hierarchy;
  endif
  printf ("%-18s %d sites, %d samples, %d regions\n", name, rows (seg.labels),
          columns (seg.labels), numel (seg.region_topics));
endfor
## A group of photos of three sizes and classes, prepared together and
## sampled with one shared table.
group = struct ("photos", {{rgb, grey8, rgba16(1:40, 9:end, :)}},
                "options", struct ("K", 3, "schedule", short, "V", 8, "chains", 2));
pairs = [fieldnames(group.options), struct2cell(group.options)].';
seg = topicseg_segment (group.photos, pairs{:}, "quiet", true);
for field = {"label_image", "sites", "labels", "regions"}
  group.(field{1}) = {seg.(field{1})};
endfor
group.loglik = seg(1).loglik;
group.seed = seg(1).seed;
group.table = seg(1).table;
printf ("%-18s %d photos, %d sites\n", "group", numel (seg), sum (cellfun (@rows, group.labels)));
save ("-v7", out_file, "cases", "dict", "group");
save ("-v7", dict_file, "dict");
