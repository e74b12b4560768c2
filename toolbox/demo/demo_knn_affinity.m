function A = demo_knn_affinity (X, neighbours, scale_k)
  ## Sparse symmetric affinities between the sites of one photo: each site
  ## is tied to its NEIGHBOURS nearest sites in feature space (and to every
  ## site that counts it among its own), and neighbour_affinity turns those
  ## distances into exp(-d/s) with each site's scale taken from its SCALE_K-th
  ## nearest stored neighbour. A sparse graph keeps the affinity term local;
  ## dense all-pairs affinities blur it.
  n = rows (X);
  ## Squared norms expanded: fine for a few thousand sites, and exact enough
  ## for ranking; the stored distance is recomputed below.
  sq = sum (X .^ 2, 2);
  dist2 = max (sq + sq' - 2 * (X * X'), 0);
  dist2(1:n+1:end) = Inf;
  keep = min (neighbours, n - 1);
  [~, order] = sort (dist2, 2);
  r = repmat ((1:n)', 1, keep);
  c = order(:, 1:keep);
  pairs = unique (sort ([r(:), c(:)], 2), "rows");
  d = sqrt (sum ((X(pairs(:, 1), :) - X(pairs(:, 2), :)) .^ 2, 2));
  ## A sparse matrix cannot store a zero, and two sites of identical features
  ## must keep the strongest tie rather than none.
  d = max (d, realmin);
  D = sparse ([pairs(:, 1); pairs(:, 2)], [pairs(:, 2); pairs(:, 1)], [d; d], n, n);
  [~, A] = neighbour_affinity (D, scale_k);
endfunction
