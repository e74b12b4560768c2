function demo_print_summary (result)
  ## Prints what a user needs to judge and repeat the run.
  opts = result.options;
  printf ("\nTopic segmentation of %d photo(s), K = %d topics, V = %d visual words\n",
          numel (result.photos), opts.K, opts.V);
  for j = 1:numel (result.photos)
    used = numel (unique (result.words{j}));
    printf ("  %-12s N = %4d sites (%s), %2d of %d words used\n",
            result.photos{j}, result.n_sites{j}, opts.sites, used, opts.V);
  endfor
  all_words = unique (vertcat (result.words{:}));
  printf ("  all photos: %d of %d words used\n", numel (all_words), opts.V);
  printf ("Schedule: %s; final log-likelihood %.6g\n",
          describe_schedule (opts.schedule), result.loglik(end));
  printf ("Seeds: dictionary %d, best of %d chains %d (options \"seed\", %d repeat the run)\n",
          opts.seed, opts.chains, result.seeds, opts.seed);
  printf ("Time per step:\n");
  for t = result.timings
    printf ("  %-26s %6.2f s\n", t.step, t.seconds);
  endfor
  printf ("  %-26s %6.2f s\n", "total", sum ([result.timings.seconds]));
  printf ("Pictures:\n");
  printf ("  %s\n", result.files{:});
endfunction

function text = describe_schedule (schedule)
  if (all (schedule == schedule(1)))
    text = sprintf ("%d samples of %d sweeps", numel (schedule), schedule(1));
  else
    text = sprintf ("sweeps %s", mat2str (schedule));
  endif
  text = sprintf ("%s, %d sweeps in all", text, sum (schedule));
endfunction
