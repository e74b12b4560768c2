function assignment = nearest_centre (points, centres)
  ## The nearest row of CENTRES to each row of POINTS, by squared Euclidean
  ## distance; ties go to the lowest centre.
  distances = zeros (rows (points), rows (centres));
  for k = 1:rows (centres)
    distances(:, k) = sum ((points - centres(k, :)) .^ 2, 2);
  endfor
  [~, assignment] = min (distances, [], 2);
endfunction
