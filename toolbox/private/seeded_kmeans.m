function [centres, assignment] = seeded_kmeans (points, K, seed, rounds)
  ## k-means of the rows of POINTS into K centres, the same on every system:
  ## k-means++ seeding drawn from a 32-bit linear congruential generator
  ## (state = mod (1664525 * state + 1013904223, 2^32), starting from
  ## mod (SEED, 2^32), each draw u = state / 2^32 taken after a step), then
  ## Lloyd rounds until no point changes its centre or ROUNDS are done. A
  ## point joins the nearest centre by squared Euclidean distance, ties to
  ## the lowest centre; a centre left without points stays where it is.
  n = rows (points);
  state = mod (seed, 2 ^ 32);
  chosen = zeros (K, 1);
  [u, state] = draw (state);
  chosen(1) = min (floor (u * n) + 1, n);
  nearest = squared_distances (points, points(chosen(1), :));
  for k = 2:K
    total = sum (nearest);
    [u, state] = draw (state);
    if (total > 0)
      pick = find (cumsum (nearest) > u * total, 1);
      if (isempty (pick))
        pick = find (nearest > 0, 1, "last");
      endif
    else
      ## Every point sits on a centre already: take the next unchosen one.
      pick = find (! ismember ((1:n)', chosen(1:k-1)), 1);
    endif
    chosen(k) = pick;
    nearest = min (nearest, squared_distances (points, points(pick, :)));
  endfor
  centres = points(chosen, :);
  assignment = zeros (n, 1);
  for round_number = 1:rounds
    previous = assignment;
    assignment = nearest_centre (points, centres);
    if (isequal (assignment, previous))
      break;
    endif
    count = accumarray (assignment, 1, [K 1]);
    held = count > 0;
    for d = 1:columns (points)
      sums = accumarray (assignment, points(:, d), [K 1]);
      centres(held, d) = sums(held) ./ count(held);
    endfor
  endfor
endfunction

function [u, state] = draw (state)
  state = mod (1664525 * state + 1013904223, 2 ^ 32);
  u = state / 2 ^ 32;
endfunction

function d = squared_distances (points, centre)
  d = sum ((points - centre) .^ 2, 2);
endfunction
