## topic_word_counts called with a few hundred generated bad argument lists:
## the session survives and every error says what was wrong.

%!test
%! valid = {[1; 2; 2; 3], [1; 1; 2; 2], 3, 2};
%! assert (topic_word_counts (valid{:}), [1 1 0; 0 1 1]);
%! messages = bad_arguments_sweep ("topic_word_counts", 1, valid, 400, 17);
%! ## The sweep reaches the checks, not only the argument count.
%! assert (numel (messages) >= 5);
