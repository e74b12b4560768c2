function [group, chain, seed] = batch_task (batch, t)
  ## Task T of a batch of G groups: chain c of group g for t = g + (c-1)*G,
  ## with the seed seed + t - 1 (seed + i + k*G counting i = g-1, k = c-1).
  G = numel (batch.groups);
  group = mod (t - 1, G) + 1;
  chain = floor ((t - 1) / G) + 1;
  seed = batch.seed + t - 1;
endfunction
