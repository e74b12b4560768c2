## Tests of topic_word_counts, called as a user calls it.

%!assert (topic_word_counts ([1; 2; 2; 3], [1; 1; 2; 2], 3, 2), [1 1 0; 0 1 1])

## Several label samples as columns: the first column is used.
%!assert (topic_word_counts ([1; 2; 2; 3], [1 2; 1 2; 2 1; 2 1], 3, 2), [1 1 0; 0 1 1])

## Indices are truncated toward zero.
%!assert (topic_word_counts ([1.9; 2.7], [2.5; 1.2], 3, 2), [0 1 0; 1 0 0])

## No sites: all zeros of the requested size.
%!assert (topic_word_counts (zeros (0, 1), zeros (0, 1), 4, 3), zeros (3, 4))

## The failure table, in the order of the checks. A call used as a statement
## requests no output, so the error cases assign the result.
%!error <Three inputs required> c = topic_word_counts ([1; 2], [1; 2], 3)
%!error <Three inputs required> c = topic_word_counts ([1; 2], [1; 2], 3, 2, 1)
%!error <One output required> topic_word_counts ([1; 2], [1; 2], 3, 2);
%!error <One output required> [a, b] = topic_word_counts ([1; 2], [1; 2], 3, 2);
%!error <The visual words should be contained in a column vector.> c = topic_word_counts ([1 2 3], [1; 2; 2], 3, 2)
%!error <Incompatible dimensions for the segmentation labels> c = topic_word_counts ([1; 2; 3], [1 2; 1 2], 3, 2)
%!error <We should have at least visual words> c = topic_word_counts ([1; 1], [1; 2], 1, 2)
%!error <We should have at least two topics> c = topic_word_counts ([1; 2], [1; 1], 3, 1)

## Inputs that would name no entry of the output, or that have no values to
## read, are refused before anything is written.
%!error <Every visual word must lie in 1..V> c = topic_word_counts ([1; 4], [1; 2], 3, 2)
%!error <Every visual word must lie in 1..V> c = topic_word_counts ([0; 1], [1; 2], 3, 2)
%!error <Every visual word must lie in 1..V> c = topic_word_counts ([NaN; 1], [1; 2], 3, 2)
%!error <Every segmentation label must lie in 1..K> c = topic_word_counts ([1; 2], [1; 3], 3, 2)
%!error <Every segmentation label must lie in 1..K> c = topic_word_counts ([1; 2], [-1; 1], 3, 2)
%!error <Incompatible dimensions for the segmentation labels> c = topic_word_counts ([1; 2; 3], [1; 2], 3, 2)
%!error <Incompatible dimensions for the segmentation labels> c = topic_word_counts ([1; 2; 3], zeros (3, 0), 3, 2)
%!error <V must be a number from 0 to 2\^32 - 1> c = topic_word_counts ([1; 2], [1; 2], -3, 2)
%!error <K must be a number from 0 to 2\^32 - 1> c = topic_word_counts ([1; 2], [1; 2], 3, -2)
%!error <V must be a number from 0 to 2\^32 - 1> c = topic_word_counts ([1; 2], [1; 2], NaN, 2)
%!error <K must be a number from 0 to 2\^32 - 1> c = topic_word_counts ([1; 2], [1; 2], 3, 2^32)
%!error <full real double> c = topic_word_counts (sparse ([1; 2]), [1; 2], 3, 2)
%!error <full real double> c = topic_word_counts ([1; 2], sparse ([1; 2]), 3, 2)
%!error <full real double> c = topic_word_counts (single ([1; 2]), [1; 2], 3, 2)
%!error <full real double> c = topic_word_counts ([1; 2], int32 ([1; 2]), 3, 2)

## The help text is found beside the binary.
%!test
%! assert (! isempty (strfind (evalc ("help topic_word_counts"), "COUNTS = topic_word_counts")));
