## neighbour_affinity called with a few hundred generated bad argument lists:
## the session survives and every error says what was wrong.

%!test
%! valid = {[0 1 2; 1 0 3; 2 3 0], 1};
%! assert (neighbour_affinity (valid{:}), [0 1 sqrt(2); 1 0 3/sqrt(2); sqrt(2) 3/sqrt(2) 0], 1e-12);
%! messages = bad_arguments_sweep ("neighbour_affinity", 5, valid, 400, 23);
%! assert (numel (messages) >= 5);

## The sparse form goes through its own checks.
%!test
%! valid = {sparse([0 1 2; 1 0 0; 2 0 0]), 1};
%! messages = bad_arguments_sweep ("neighbour_affinity", 5, valid, 300, 29);
%! assert (numel (messages) >= 5);
