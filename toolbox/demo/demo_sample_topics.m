function [labels, loglik, seeds, table] = demo_sample_topics (A, X, words, opts)
  ## Samples the topics of all photos in one call, so that they share one
  ## word-by-topic table. A, X and WORDS are 1-by-J cells. Photo j is seeded
  ## with opts.seed + j - 1, so the call repeats exactly.
  J = numel (A);
  K = opts.K;
  one_per_photo = @(value) repmat ({value}, 1, J);
  seeds_in = num2cell (opts.seed + (0:J-1));
  [labels, loglik, seeds, table] = zel_sample_images ( ...
    A, X, one_per_photo (ones (1, K)), opts.schedule, ...
    one_per_photo ([]), one_per_photo ([]), one_per_photo (opts.lambda), ...
    words, one_per_photo (opts.V), one_per_photo (opts.Eta), seeds_in);
  seeds = cell2mat (seeds);
endfunction
