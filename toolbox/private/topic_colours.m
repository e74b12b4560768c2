function colours = topic_colours (K)
  ## K distinct, saturated colours (one row each), the same on every run.
  base = [0.90 0.10 0.10; 0.10 0.45 0.90; 0.95 0.75 0.05; 0.15 0.70 0.20;
          0.60 0.20 0.75; 0.00 0.75 0.75; 0.95 0.45 0.00; 0.55 0.35 0.20];
  if (K <= rows (base))
    colours = base(1:K, :);
  else
    colours = hsv2rgb ([(0:K-1)' / K, 0.85 * ones(K, 1), 0.9 * ones(K, 1)]);
  endif
endfunction
