function rgb = topicseg_overlay (img, label_image, varargin)
  ## TOPICSEG_OVERLAY  Paint a label image, or a map of regions, over its photo
  ##
  ##   RGB = topicseg_overlay (IMG, LABEL_IMAGE)
  ##   RGB = topicseg_overlay (IMG, LABEL_IMAGE, NAME, VALUE, ...)
  ##
  ##   Blends the photo IMG (any photo topicseg_sites takes; a grey photo is
  ##   shown grey) with one colour per topic of LABEL_IMAGE (H-by-W, topics
  ##   1..K, as topicseg_segment returns), and draws a line where the label
  ##   changes. RGB is an H-by-W-by-3 double image in [0, 1], ready for
  ##   imshow or imwrite.
  ##
  ##   LABEL_IMAGE may be the regions of topicseg_segment (1..R) instead:
  ##   with "topics", their region_topics, each region is painted in its
  ##   topic's colour, with a line around every region; without, each
  ##   region gets a colour of its own ("colours", "distinct" tells the
  ##   hundreds of regions a photo may have apart).
  ##
  ##   Options:
  ##     "topics"           the topic (1..K) of every label of LABEL_IMAGE;
  ##                        the colours are those of the topics
  ##     "colours"          K-by-3 topic colours in [0, 1] (default: eight
  ##                        fixed saturated colours, then evenly spaced hues),
  ##                        or "distinct": colours of neighbouring numbers far
  ##                        apart, for regions
  ##     "blend"            weight of the topic colours against the photo,
  ##                        from 0 to 1 (default 0.5)
  ##     "boundaries"       draw the boundaries between labels (default true)
  ##     "boundary_colour"  their colour, 1-by-3 (default white, [1 1 1])
  ##
  ##   Example:
  ##     seg = topicseg_segment ("data/tulips.png", "K", 3, "quiet", true);
  ##     imwrite (topicseg_overlay ("data/tulips.png", seg.label_image), "tulips_topics.png");
  ##     imshow (topicseg_overlay ("data/tulips.png", seg.regions,
  ##                               "topics", seg.region_topics));
  ##
  ##   See also: topicseg_segment.

  p = inputParser ();
  p.FunctionName = "topicseg_overlay";
  p.addRequired ("img");
  p.addRequired ("label_image", @(v) check_label_image (v));
  p.addParameter ("topics", [], @(v) check_topics (v));
  p.addParameter ("colours", [], @(v) check_colours_option (v));
  p.addParameter ("blend", 0.5, @(v) check_option ("number", v, "blend", 0, 1));
  p.addParameter ("boundaries", true, @(v) check_option ("flag", v, "boundaries"));
  p.addParameter ("boundary_colour", [1 1 1],
                  @(v) check_colours (v, "boundary_colour", [1 3]));
  p.parse (img, label_image, varargin{:});
  opts = p.Results;
  img = image_as_double (img, "topicseg_overlay");
  [H, W, ~] = size (img);
  if (! isequal (size (label_image), [H W]))
    error ("topicseg_overlay: the label image must be %d-by-%d, the size of its photo",
           H, W);
  endif
  painted = label_image;
  if (! isempty (opts.topics))
    if (numel (opts.topics) < max (label_image(:)))
      error ("topicseg_overlay: topics has %d entries but the label image has %d labels",
             numel (opts.topics), max (label_image(:)));
    endif
    painted = reshape (opts.topics(label_image), H, W);
  endif
  K = max (painted(:));
  colours = opts.colours;
  if (isempty (colours))
    colours = topic_colours (K);
  elseif (ischar (colours))
    colours = distinct_colours (K);
  elseif (rows (colours) < K)
    error ("topicseg_overlay: colours has %d rows but the label image has %d topics",
           rows (colours), K);
  endif
  if (size (img, 3) == 1)
    img = repmat (img, [1 1 3]);
  endif
  tint = reshape (colours(painted(:), :), [H W 3]);
  rgb = (1 - opts.blend) * img + opts.blend * tint;
  if (opts.boundaries)
    edge = topic_boundaries (label_image);
    for channel = 1:3
      plane = rgb(:, :, channel);
      plane(edge) = opts.boundary_colour(channel);
      rgb(:, :, channel) = plane;
    endfor
  endif
endfunction

## A pixel is on a boundary when a pixel of its 3-by-3 neighbourhood has
## another topic.
function edge = topic_boundaries (label_image)
  [H, W] = size (label_image);
  padded = label_image([1, 1:H, H], [1, 1:W, W]);
  edge = false (H, W);
  for dr = 0:2
    for dc = 0:2
      edge |= padded(dr + (1:H), dc + (1:W)) != label_image;
    endfor
  endfor
endfunction

function ok = check_topics (topics)
  ok = (isnumeric (topics) && isreal (topics) && isvector (topics)
        && all (topics(:) >= 1) && all (topics(:) == fix (topics(:))));
  if (! ok)
    error ("topics must be a vector of topics 1..K, one for each label of the label image");
  endif
endfunction

function ok = check_label_image (labels)
  ok = (isnumeric (labels) && ismatrix (labels) && ! isempty (labels)
        && all (labels(:) >= 1) && all (labels(:) == fix (labels(:))));
  if (! ok)
    error ("label_image must be an H-by-W matrix of topics 1..K");
  endif
endfunction

function ok = check_colours_option (colours)
  if (ischar (colours))
    ok = check_option ("choice", colours, "colours", {"distinct"});
  else
    ok = check_colours (colours, "colours", 3);
  endif
endfunction

function ok = check_colours (colours, name, shape)
  ok = (isnumeric (colours) && isreal (colours) && columns (colours) == 3
        && all (colours(:) >= 0 & colours(:) <= 1));
  if (isequal (shape, [1 3]))
    ok = ok && rows (colours) == 1;
    what = "a 1-by-3 colour in [0, 1]";
  else
    ok = ok || isempty (colours);
    what = "a K-by-3 matrix of colours in [0, 1]";
  endif
  if (! ok)
    error ("%s must be %s", name, what);
  endif
endfunction

%!shared img, labels
%! img = repmat (linspace (0, 1, 6), 4, 1);
%! labels = [1 1 1 2 2 2; 1 1 1 2 2 2; 1 1 1 2 2 2; 1 1 1 2 2 2];

%!test
%! rgb = topicseg_overlay (img, labels, "colours", [1 0 0; 0 0 1], "boundaries", false);
%! assert (size (rgb), [4 6 3]);
%! assert (squeeze (rgb(1, 1, :))', [0.5 0 0]);
%! assert (squeeze (rgb(1, 6, :))', [0.5 0.5 1]);
%! ## The boundary is the two columns where the topic changes.
%! rgb = topicseg_overlay (img, labels, "blend", 0, "boundary_colour", [0 1 0]);
%! edge = all (rgb == reshape ([0 1 0], 1, 1, 3), 3);
%! assert (edge, repmat (logical ([0 0 1 1 0 0]), 4, 1));
%! assert (rgb(:, [1 6], 1), img(:, [1 6]));

## An RGBA photo of any class shows through as its RGB part.
%!test
%! rgba = cat (3, uint8 (255 * rand (4, 6, 3)), zeros (4, 6, "uint8"));
%! rgb = topicseg_overlay (rgba, labels, "blend", 0, "boundaries", false);
%! assert (rgb, double (rgba(:, :, 1:3)) / 255, 1e-12);

## Regions painted in their topics' colours are the label image of those
## topics painted; in distinct colours, neighbouring numbers differ.
%!test
%! regions = repmat ([1 1 2 2 3 3], 4, 1);
%! assert (topicseg_overlay (img, regions, "topics", [1 2 1], "blend", 1),
%!         topicseg_overlay (img, repmat ([1 1 2 2 1 1], 4, 1), "blend", 1));
%! rgb = topicseg_overlay (img, regions, "colours", "distinct", "blend", 1, "boundaries", false);
%! colours = squeeze (rgb(1, [1 3 5], :));
%! assert (all (sum (abs (diff (colours)), 2) > 0.3));

%!error <failed validation of TOPICS. topics must be a vector of topics 1..K> topicseg_overlay (img, labels, "topics", [0 1])
%!error <topicseg_overlay: topics has 1 entries but the label image has 2 labels> topicseg_overlay (img, labels, "topics", 1)
%!error <failed validation of COLOURS. colours must be one of "distinct"> topicseg_overlay (img, labels, "colours", "rainbow")
%!error <failed validation of LABEL_IMAGE. label_image must be an H-by-W matrix of topics> topicseg_overlay (img, labels - 1)
%!error <failed validation of COLOURS. colours must be a K-by-3 matrix> topicseg_overlay (img, labels, "colours", [2 0 0])
%!error <failed validation of BLEND. blend must be a number from 0 to 1> topicseg_overlay (img, labels, "blend", 2)
%!error <failed validation of BOUNDARIES. boundaries must be true or false> topicseg_overlay (img, labels, "boundaries", "yes")
%!error <failed validation of BOUNDARY_COLOUR. boundary_colour must be a 1-by-3 colour> topicseg_overlay (img, labels, "boundary_colour", [1 1])
%!error <colours has 1 rows but the label image has 2 topics> topicseg_overlay (img, labels, "colours", [1 0 0])
%!error <the label image must be 4-by-6> topicseg_overlay (img, labels(:, 1:3))
