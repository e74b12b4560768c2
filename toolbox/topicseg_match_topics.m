function perm = topicseg_match_topics (ref, labels)
  ## TOPICSEG_MATCH_TOPICS  Renumber topics to best match a reference labelling
  ##
  ##   PERM = topicseg_match_topics (REF, LABELS)
  ##
  ##   Topic numbers are arbitrary: topic 2 of one run may be topic 3 of
  ##   another. PERM is the renumbering that makes LABELS agree with REF on
  ##   the most sites (or pixels), found by an optimal assignment (the
  ##   Hungarian method) on the table of how often each topic meets each
  ##   reference label: PERM(LABELS) is the renumbered labelling. REF and
  ##   LABELS hold whole numbers from 1 up, one per site, in arrays of the
  ##   same number of elements (label vectors, label images, ...). PERM is a
  ##   row with one entry per topic 1..max(LABELS(:)), each topic a distinct
  ##   number; a topic left over when LABELS has more topics than REF gets a
  ##   number above max(REF(:)).
  ##
  ##   Example:
  ##     a = topicseg_segment ("data/coffee.png", "K", 3, "seed", 1, "quiet", true);
  ##     b = topicseg_segment ("data/coffee.png", "K", 3, "seed", 2, "quiet", true);
  ##     perm = topicseg_match_topics (a.label_image, b.label_image);
  ##     agreement = mean (perm(b.label_image)(:) == a.label_image(:))
  ##
  ##   See also: topicseg_segment.

  if (nargin != 2)
    print_usage ();
  endif
  check_labels (ref, "REF");
  check_labels (labels, "LABELS");
  if (numel (ref) != numel (labels))
    error ("topicseg_match_topics: REF has %d elements but LABELS %d",
           numel (ref), numel (labels));
  endif
  K = max ([labels(:); 0]);
  R = max ([ref(:); 0]);
  n = max (K, R);
  overlap = accumarray ([labels(:), ref(:)], 1, [n n]);
  perm = max_assignment (overlap)(1:K);
endfunction

function check_labels (labels, name)
  if (! isnumeric (labels) || ! isreal (labels)
      || any (labels(:) < 1 | labels(:) != fix (labels(:))))
    error ("topicseg_match_topics: %s must hold whole numbers from 1 up", name);
  endif
endfunction

## The column assigned to each row of the square matrix GAIN so that the sum
## of the chosen entries is largest: the Hungarian method with potentials,
## O(n^3), on the costs max(GAIN) - GAIN.
function assigned = max_assignment (gain)
  n = rows (gain);
  cost = max ([gain(:); 0]) - gain;
  u = zeros (1, n + 1);
  v = zeros (1, n + 1);
  owner = zeros (1, n + 1);   # owner(j + 1): the row holding column j (1-based)
  way = zeros (1, n + 1);
  for i = 1:n
    owner(1) = i;
    column = 0;
    least = Inf (1, n + 1);
    used = false (1, n + 1);
    do
      used(column + 1) = true;
      row = owner(column + 1);
      delta = Inf;
      next = 0;
      for j = 1:n
        if (! used(j + 1))
          reduced = cost(row, j) - u(row + 1) - v(j + 1);
          if (reduced < least(j + 1))
            least(j + 1) = reduced;
            way(j + 1) = column;
          endif
          if (least(j + 1) < delta)
            delta = least(j + 1);
            next = j;
          endif
        endif
      endfor
      for j = 0:n
        if (used(j + 1))
          u(owner(j + 1) + 1) += delta;
          v(j + 1) -= delta;
        else
          least(j + 1) -= delta;
        endif
      endfor
      column = next;
    until (owner(column + 1) == 0)
    do
      previous = way(column + 1);
      owner(column + 1) = owner(previous + 1);
      column = previous;
    until (column == 0)
  endfor
  assigned = zeros (1, n);
  for j = 1:n
    assigned(owner(j + 1)) = j;
  endfor
endfunction

## A known renumbering comes back, for label vectors and label images, also
## when a few sites disagree.
%!test
%! ref = [1 1 2 2 3 3 4 4 4 1];
%! shuffle = [3 1 4 2];
%! labels = shuffle(ref);
%! perm = topicseg_match_topics (ref, labels);
%! assert (perm(labels), ref);
%! assert (perm(shuffle), 1:4);
%! noisy = labels;
%! noisy([1 5]) = labels([3 1]);
%! assert (topicseg_match_topics (ref, noisy), perm);
%! assert (topicseg_match_topics (reshape (ref, 2, 5), reshape (labels, 2, 5)), perm);

## The assignment is optimal, where a greedy choice of the largest overlap
## first is not: topic 1 overlaps reference 1 most (3), but giving it
## reference 2 lets topic 2 keep reference 1 (2 + 2 > 3 + 0).
%!test
%! ref =    [1 1 1 2 2 1 1];
%! labels = [1 1 1 1 1 2 2];
%! assert (topicseg_match_topics (ref, labels), [2 1]);

## Against every renumbering of five topics, the chosen one agrees most.
%!test
%! rand ("state", 11);
%! ref = randi (5, 200, 1);
%! labels = randi (5, 200, 1);
%! perm = topicseg_match_topics (ref, labels);
%! assert (sort (perm), 1:5);
%! all_perms = perms (1:5);
%! best = max (sum (all_perms(:, labels) == ref', 2));
%! assert (sum (perm(labels) == ref'), best);

## More topics than reference labels: the spare topics get new numbers.
%!test
%! perm = topicseg_match_topics ([1 1 2 2 2], [3 3 1 1 2]);
%! assert (perm([3 1]), [1 2]);
%! assert (perm(2), 3);
%! assert (topicseg_match_topics ([1 2 3], [1 1 1]), 1);

%!error <Invalid call> topicseg_match_topics (1)
%!error <REF must hold whole numbers from 1 up> topicseg_match_topics ([0 1], [1 1])
%!error <LABELS must hold whole numbers from 1 up> topicseg_match_topics ([1 1], [1.5 1])
%!error <REF has 2 elements but LABELS 3> topicseg_match_topics ([1 1], [1 1 1])
