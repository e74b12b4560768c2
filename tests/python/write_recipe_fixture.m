## Writes what the Octave toolbox's recipe functions return on two small
## photos, for the Python package's test of the same steps:
##   octave-cli --no-history write_recipe_fixture.m TOOLBOX_DIR MEX_DIR OUT_FILE
## One MAT file (-v7) holding, for an RGB photo `rgb` and a grey photo
## `grey` of the same size with patch sites `sites` (1-based):
##   X_rgb, kept_rgb, X_grey, kept_grey   topicseg_features
##   T, T_options                         topicseg_texture, with the
##                                        defaults and with 4 bins, a blur
##                                        of 1.5 and no window
##   ties, A, A_options                   the standardised ties of
##                                        topicseg_segment and their
##                                        topicseg_affinity, with the
##                                        defaults and with 3 neighbours,
##                                        the 2nd setting the scale
##   centres, words                       a dictionary of 5 words and the
##                                        sites' words (topicseg_words)
##   slic_rgb, slic_grey                  SLIC sites of side 6 (topicseg_sites)
##   labels, overlay                      a label image and its
##                                        topicseg_overlay
##   overlay_distinct, region_topics,     the patches as regions painted in
##   overlay_topics                       distinct colours, and in the
##                                        colours of region_topics
##   recipe                               topicseg_recipe ()
crash_dumps_octave_core (false);
args = argv ();
addpath (args{1});
addpath (args{2});
out_file = args{3};

[r, c] = ndgrid (1:40, 1:52);
rgb = cat (3, 0.5 + 0.4 * sin (r / 3), mod (c, 7) / 7, 0.3 + 0.2 * (r > 20));
grey = 0.5 + 0.3 * sin (r / 4 + c / 5) .* (c > 20);
sites = topicseg_sites (rgb, "method", "patches", "size", 6);
[X_rgb, kept_rgb] = topicseg_features (rgb, sites);
[X_grey, kept_grey] = topicseg_features (grey, sites);
T = topicseg_texture (rgb, sites);
T_options = topicseg_texture (rgb, sites, "orientation_bins", 4, "blur_sigmas", 1.5,
                              "integration_sigma", 0);
ties = [4 * zscore(X_rgb), zscore(T)];
A = topicseg_affinity (ties);
A_options = topicseg_affinity (ties, "neighbours", 3, "scale_neighbour", 2);
dict = topicseg_dictionary (rgb, sites, 5);
centres = dict.centres;
words = topicseg_words (rgb, sites, dict);
slic_rgb = topicseg_sites (rgb, "size", 6);
slic_grey = topicseg_sites (grey, "size", 6);
labels = 1 + (r > 15) + (c > 30 & r > 25);
overlay = topicseg_overlay (rgb, labels);
## The patches as a map of many regions, with colours of their own and
## with a topic each.
overlay_distinct = topicseg_overlay (rgb, sites, "colours", "distinct");
region_topics = 1 + mod (0:max (sites(:)) - 1, 3);
overlay_topics = topicseg_overlay (rgb, sites, "topics", region_topics);
recipe = topicseg_recipe ();
save ("-v7", out_file, "rgb", "grey", "sites", "X_rgb", "kept_rgb", "X_grey",
      "kept_grey", "T", "T_options", "ties", "A", "A_options", "centres", "words",
      "slic_rgb", "slic_grey", "labels", "overlay", "overlay_distinct",
      "region_topics", "overlay_topics", "recipe");
