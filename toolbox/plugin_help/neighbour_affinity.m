%NEIGHBOUR_AFFINITY  Locally scaled distances and affinities between sites
%
%  S = neighbour_affinity(D, k)
%  [S, W] = neighbour_affinity(D, k)
%  [S, W, SCALE] = neighbour_affinity(D, k)
%  [S, W, SCALE, KER] = neighbour_affinity(D, k)
%  [S, W, SCALE, KER, T] = neighbour_affinity(D, k)
%
%  Every site gets a scale sigma: its distance to its k-th nearest
%  neighbour. The distance between two sites is divided by the geometric
%  mean of their two scales before it is turned into an affinity.
%
%  Inputs:
%    D       N-by-N real double matrix of distances, dense or sparse.
%            D(r, c) is the distance between sites r and c; column c
%            describes site c. Symmetry is not required. NaN is refused,
%            and so is an array of more than two dimensions (D and k).
%            The sign of a distance is not tested: the formulas below hold
%            for any value, so a negative distance gives S < 0 and an
%            "affinity" W = exp(-S) above 1. Check D >= 0 first when such
%            values are not wanted.
%    k       scalar, truncated toward zero to an integer.
%            Dense D: sigma(c) is element k (counted from 0) of column c
%            sorted ascending, so with a zero diagonal k = 1 picks the
%            nearest other site; k must lie in 0..N-1.
%            Sparse D: sigma(c) is the k-th smallest stored value of column
%            c, its largest when the column stores fewer than k values,
%            and 0 when it stores none; k must be at least 1.
%
%  Outputs, each of the size of D (a sparse D gives sparse outputs with the
%  same stored entries; pairs without a stored distance stay unstored).
%  For every entry (r, c) with distance d = D(r, c):
%    S       d / s, the distance in local scale, where the pair scale
%            s = max(sqrt(sigma(r) * sigma(c)), 0.004) is the geometric
%            mean of the two sites' scales, floored at 0.004.
%    W       exp(-d / s), the locally scaled affinity.
%    SCALE   s, the pair scale.
%    KER     exp(-d / t) / sqrt(t), a kernel in the row site's own scale
%            t = max(abs(sigma(r)), 0.004).
%    T       t, the row site's floored scale.
%  Only the requested outputs are computed. The floor applies to s and t
%  only, never to d.
%
%  Environment:
%    TOPICSEG_THREADS    unset or empty: one thread per core the process may
%                        run on; a whole number: at most that many. The
%                        columns are shared among the threads, each computed
%                        whole by one; the outputs are the same for any
%                        value.
%
%  Ctrl-C ends the call between blocks of columns, while the scales or the
%  outputs are computed. Once the call returns, Octave copies each output
%  into an array of its own, which it does not interrupt: some 0.2 s for
%  each 7000-by-7000 output requested.
%
%  Example:
%    D = [0 1 2; 1 0 3; 2 3 0];
%    [S, W] = neighbour_affinity(D, 1);
%    % sigma = [1 1 2]; S(1, 2) = 1, W(1, 2) = exp(-1), S(3, 1) = sqrt(2)
%    labels = zel_sample_image(W, [], ones(1, 3), [5 5]);
%
%  See also: zel_sample_image, zel_sample_images.
