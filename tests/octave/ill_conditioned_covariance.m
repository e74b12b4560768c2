## -*- texinfo -*-
## @deftypefn {} {[@var{X}, @var{C}] =} ill_conditioned_covariance ()
## Observations of 36 sites in two topics of 18 (their labels @var{C}), the
## sites of each topic spread so that the topic's covariance is 1e12 times
## hilb (9) plus the fixed prior's small share: a valid covariance with a
## condition number near 5e11, that of 2000 * hilb (9), at a scale where
## the prior's 0.01 I does not regularise it.  uBLAS's debug checks
## re-multiply its LU factors and throw "internal logic" on it, so a build
## that compiles the numerics with those checks on fails on these inputs.
## @end deftypefn
function [X, C] = ill_conditioned_covariance ()
  L = chol (hilb (9), "lower");
  ## 18 points of mean 0 whose scatter is the identity.
  Z = [3 * eye(9); -3 * eye(9)];
  topic = 1e6 * Z * L';
  X = [topic; topic + 5];
  C = [ones(18, 1); 2 * ones(18, 1)];
endfunction
