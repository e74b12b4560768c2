## Tests of neighbour_affinity, called as a user calls it.

## Three sites with k = 1: each site's scale is the distance to its nearest
## other site, sigma = (1, 1, 2).
%!test
%! D = [0 1 2; 1 0 3; 2 3 0];
%! [S, W, SCALE, KER, T] = neighbour_affinity (D, 1);
%! sigma = [1 1 2];
%! assert (T, repmat (sigma', 1, 3));
%! assert (SCALE, sqrt (sigma' .* sigma));
%! assert (S(1, 2), 1);
%! assert (W(1, 2), exp (-1));
%! assert (S(3, 1), 2 / sqrt (2));
%! assert (S(3, 1), sqrt (2), eps);
%! assert (diag (S), zeros (3, 1));
%! assert (diag (W), ones (3, 1));
%! assert (S, D ./ SCALE);
%! assert (W, exp (-S));
%! assert (KER, exp (-D ./ T) ./ sqrt (T));

## Fewer outputs give the same leading outputs.
%!test
%! D = [0 1 2; 1 0 3; 2 3 0];
%! [S5, W5] = neighbour_affinity (D, 1);
%! S1 = neighbour_affinity (D, 1);
%! [S2, W2] = neighbour_affinity (D, 1);
%! assert (S1, S5);
%! assert (W2, W5);

## A scale of 0 (k = 0 on a zero diagonal) is floored to 0.004 in s and t;
## the distance itself is not floored.
%!test
%! D = [0 1 2; 1 0 3; 2 3 0];
%! [S, W, SCALE, KER, T] = neighbour_affinity (D, 0);
%! assert (SCALE, 0.004 * ones (3));
%! assert (T, 0.004 * ones (3));
%! assert (S, D / 0.004);
%! assert (diag (W), ones (3, 1));

## The floor is taken only when 0.004 > value: a pair scale sqrt(0 * Inf)
## stays NaN rather than becoming 0.004.
%!test
%! D = [0 0 Inf; 0 0 Inf; Inf Inf 0];
%! [S, W, SCALE, KER, T] = neighbour_affinity (D, 1);
%! assert (isnan (SCALE(1, 3)) && isnan (SCALE(3, 2)));
%! assert (isnan (S(1, 3)));
%! assert (SCALE(1, 1), 0.004);
%! assert (SCALE(3, 3), Inf);
%! assert (T(3, :), [Inf Inf Inf]);

## The row scale t is |sigma| for dense input (as sqrt(sigma^2)) and sigma
## itself for sparse input: negative distances and a sigma whose square
## overflows tell them apart.
%!test
%! D = [0 -1; -1 0];
%! [~, ~, ~, ~, Tdense] = neighbour_affinity (D, 0);
%! [~, ~, ~, ~, Tsparse] = neighbour_affinity (sparse (D), 1);
%! assert (Tdense, ones (2));
%! assert (full (Tsparse), [0 0.004; 0.004 0]);
%!test
%! D = [0 1e200; 1e200 0];
%! [~, ~, ~, ~, Tdense] = neighbour_affinity (D, 1);
%! [~, ~, ~, ~, Tsparse] = neighbour_affinity (sparse (D), 1);
%! assert (Tdense, Inf (2));
%! assert (full (Tsparse), [0 1e200; 1e200 0]);

## Sparse input: every output keeps the input's pattern; site 3 stores no
## distance (scale 0, so its pairs take the floor), and with k beyond the
## two stored values of sites 1 and 2 each takes its largest.
%!shared Ds
%! Ds = sparse ([2 3 1 3], [1 1 2 2], [1 0.01 2 0.02], 3, 3);
%!test
%! for k = [2 5]
%!   out = cell (1, 5);
%!   [out{:}] = neighbour_affinity (Ds, k);
%!   [i0, j0] = find (Ds);
%!   for o = 1:5
%!     assert (issparse (out{o}));
%!     [i, j] = find (out{o});
%!     assert ([i j], [i0 j0]);
%!   endfor
%!   out = cellfun (@full, out, "uniformoutput", false);
%!   [S, W, SCALE, KER, T] = deal (out{:});
%!   assert (SCALE(2, 1), sqrt (2 * 1));
%!   assert (SCALE(1, 2), sqrt (1 * 2));
%!   assert (SCALE(3, 1), 0.004);
%!   assert (SCALE(3, 2), 0.004);
%!   assert (S(3, 1), 0.01 / 0.004);
%!   assert (W(2, 1), exp (-(1 / sqrt (2))));
%!   assert (T, [0 1 0; 2 0 0; 0.004 0.004 0]);
%!   assert (KER(3, 2), exp (-0.02 / 0.004) / sqrt (0.004));
%! endfor
%!test
%! [~, ~, SCALE, ~, T] = neighbour_affinity (Ds, 1);
%! assert (full (SCALE), [0 sqrt(0.01 * 0.02) 0; sqrt(0.02 * 0.01) 0 0; 0.004 0.004 0]);
%! assert (full (T), [0 0.01 0; 0.02 0 0; 0.004 0.004 0]);

## A sparse matrix that stores nothing gives outputs that store nothing.
%!test
%! [S, W] = neighbour_affinity (sparse (4, 4), 1);
%! assert (issparse (S) && nnz (S) == 0 && isequal (size (W), [4 4]) && nnz (W) == 0);

## No sites: empty copies of the input, whatever k.
%!test
%! for k = {1, 0, -3, NaN, 2^40, []}
%!   out = cell (1, 5);
%!   [out{:}] = neighbour_affinity (zeros (0, 0), k{1});
%!   assert (all (cellfun (@(x) isequal (size (x), [0 0]) && ! issparse (x), out)));
%!   [out{:}] = neighbour_affinity (sparse (0, 0), k{1});
%!   assert (all (cellfun (@(x) isequal (size (x), [0 0]) && issparse (x), out)));
%! endfor

## The selection of the k-th element gives the result of a full sort of
## every column, bit for bit; the values are coarse so that ties occur.
%!function [S, W, SCALE, KER, T] = full_sort_reference (D, k)
%!  sigma = zeros (1, columns (D));
%!  for c = 1:columns (D)
%!    if (issparse (D))
%!      v = sort (nonzeros (D(:, c)));
%!      if (! isempty (v))
%!        sigma(c) = v(min (k, numel (v)));
%!      endif
%!    else
%!      v = sort (D(:, c));
%!      sigma(c) = v(k + 1);
%!    endif
%!  endfor
%!  SCALE = sqrt (sigma' .* sigma);
%!  SCALE(SCALE < 0.004) = 0.004;
%!  if (issparse (D))
%!    t = sigma';
%!  else
%!    t = sqrt (sigma' .* sigma');
%!  endif
%!  t(t < 0.004) = 0.004;
%!  T = repmat (t, 1, columns (D));
%!  d = full (D);
%!  S = d ./ SCALE;
%!  W = exp (-S);
%!  KER = exp (-d ./ T) ./ sqrt (T);
%!  if (issparse (D))
%!    mask = D != 0;
%!    S = sparse (S .* mask); W = sparse (W .* mask); SCALE = sparse (SCALE .* mask);
%!    KER = sparse (KER .* mask); T = sparse (T .* mask);
%!  endif
%!endfunction
%!test
%! rand ("state", 7);
%! D = round (rand (60) * 40) / 8;
%! D(1:61:end) = 0;
%! for k = [0 1 7 59]
%!   got = cell (1, 5); want = cell (1, 5);
%!   [got{:}] = neighbour_affinity (D, k);
%!   [want{:}] = full_sort_reference (D, k);
%!   for o = 1:5
%!     assert (isequal (got{o}, want{o}), "output %d differs for k = %d", o, k);
%!   endfor
%! endfor
%!test
%! rand ("state", 11);
%! D = sprand (50, 50, 0.2);
%! D = spfun (@(x) ceil (x * 10) / 4, D);
%! D(:, 5) = 0;
%! for k = [1 3 20]
%!   got = cell (1, 5); want = cell (1, 5);
%!   [got{:}] = neighbour_affinity (D, k);
%!   [want{:}] = full_sort_reference (D, k);
%!   for o = 1:5
%!     assert (isequal (got{o}, want{o}), "output %d differs for k = %d", o, k);
%!   endfor
%! endfor

## Count errors, in the order of the checks: each case also breaks the
## checks that come later. A call used as a statement requests no output.
%!error <Too few output arguments\.> neighbour_affinity ([0 1; 1 0]);
%!error <Too many output arguments\.> [a, b, c, d, e, f] = neighbour_affinity ([0 1; 1 0]);
%!error <Too few input arguments\.> S = neighbour_affinity (ones (2, 3))
%!error <Too many input arguments\.> S = neighbour_affinity (ones (2, 3), 1, 2)
%!error <Distance matrix must be square> S = neighbour_affinity (int32 (ones (2, 3)), NaN)
%!error <Distance matrix must be square> S = neighbour_affinity (sparse (ones (3, 2)), 1)

## Distances that cannot be read as real doubles.
%!error <The distance matrix must be a real double matrix> S = neighbour_affinity (single ([0 1; 1 0]), 1)
%!error <The distance matrix must be a real double matrix> S = neighbour_affinity (int32 ([0 1; 1 0]), 1)
%!error <The distance matrix must be a real double matrix> S = neighbour_affinity ([0 1; 1 0] > 0, 1)
%!error <The distance matrix must be a real double matrix> S = neighbour_affinity ([0 1i; 1 0], 1)
%!error <The distance matrix must be a real double matrix> S = neighbour_affinity (sparse ([0 1i; 1 0]), 1)
%!error <The distance matrix must be a real double matrix> S = neighbour_affinity (sparse ([0 1; 1 0] > 0), 1)

## k that would read outside a column, or that has no 32-bit value.
%!error <k must lie in 0\.\.N-1 for a dense distance matrix> S = neighbour_affinity ([0 1; 1 0], -1)
%!error <k must lie in 0\.\.N-1 for a dense distance matrix> S = neighbour_affinity ([0 1; 1 0], 2)
%!error <k must lie in 0\.\.N-1 for a dense distance matrix> S = neighbour_affinity ([0 1; 1 0], 2.5)
%!error <k must be at least 1 for a sparse distance matrix> S = neighbour_affinity (sparse ([0 1; 1 0]), 0)
%!error <k must be at least 1 for a sparse distance matrix> S = neighbour_affinity (sparse ([0 1; 1 0]), 0.9)
%!error <k must be at least 1 for a sparse distance matrix> S = neighbour_affinity (sparse (2, 2), -1)
%!error <k must be a finite number in the 32-bit integer range> S = neighbour_affinity ([0 1; 1 0], NaN)
%!error <k must be a finite number in the 32-bit integer range> S = neighbour_affinity (sparse ([0 1; 1 0]), Inf)
%!error <k must be a finite number in the 32-bit integer range> S = neighbour_affinity (sparse ([0 1; 1 0]), 2^31)
%!error <k must be a finite number in the 32-bit integer range> S = neighbour_affinity ([0 1; 1 0], -2^31 - 1)

## k is truncated toward zero before the range is checked.
%!assert (neighbour_affinity ([0 1; 1 0], 1.9), neighbour_affinity ([0 1; 1 0], 1))
%!assert (neighbour_affinity ([0 1; 1 0], -0.5), neighbour_affinity ([0 1; 1 0], 0))
%!assert (neighbour_affinity (sparse ([0 1; 1 0]), 2^31 - 1), sparse ([0 1; 1 0]))

## A NaN distance leaves the order of its column undefined.
%!error <The distance matrix must not contain NaN> S = neighbour_affinity ([0 NaN; 1 0], 1)
%!error <The distance matrix must not contain NaN> S = neighbour_affinity (sparse ([0 NaN; 1 0]), 1)

## The help text is found beside the binary.
%!test
%! text = evalc ("help neighbour_affinity");
%! assert (! isempty (strfind (text, "[S, W, SCALE, KER, T] = neighbour_affinity(D, k)")));
%! assert (! isempty (strfind (text, "zel_sample_image(W, [], ones(1, 3), [5 5])")));
