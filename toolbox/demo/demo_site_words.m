function words = demo_site_words (pixel, descriptors, centres, site_map, n_sites)
  ## The visual word of each site (1..V): the most frequent word among the
  ## descriptors centred inside it. A site that holds no descriptor centre
  ## takes the word of the descriptor centred nearest to its centroid.
  word_of = nearest_centre (descriptors, centres);
  V = columns (centres);
  site_of = site_map(pixel(:));
  votes = accumarray ([site_of, word_of], 1, [n_sites V]);
  ## max returns the first of tied words, so ties go to the lower word.
  [count, words] = max (votes, [], 2);
  empty = find (count == 0);
  if (! isempty (empty))
    [rows, cols] = size (site_map);
    [r, c] = ndgrid (1:rows, 1:cols);
    pixels = accumarray (site_map(:), 1, [n_sites 1]);
    centre_r = accumarray (site_map(:), r(:), [n_sites 1]) ./ pixels;
    centre_c = accumarray (site_map(:), c(:), [n_sites 1]) ./ pixels;
    [fr, fc] = ind2sub ([rows cols], pixel(:));
    for s = empty'
      [~, nearest] = min ((fr - centre_r(s)) .^ 2 + (fc - centre_c(s)) .^ 2);
      words(s) = word_of(nearest);
    endfor
  endif
endfunction

function word_of = nearest_centre (descriptors, centres)
  d = double (descriptors);
  c = double (centres);
  dist2 = sum (c .^ 2, 1)' - 2 * (c' * d);
  [~, word_of] = min (dist2, [], 1);
  word_of = word_of(:);
endfunction
