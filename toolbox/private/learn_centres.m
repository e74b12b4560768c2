function centres = learn_centres (descriptors, V, seed, rounds)
  ## The V centres of a dictionary learned over the word descriptors of all
  ## sites of all photos (a cell array, one matrix per photo), in order.
  all_sites = vertcat (descriptors{:});
  if (rows (all_sites) < V)
    error ("topicseg_dictionary: %d sites cannot give %d visual words", rows (all_sites), V);
  endif
  centres = topicseg_pipeline ("kmeans", all_sites, double (V), double (seed),
                               double (rounds));
endfunction
