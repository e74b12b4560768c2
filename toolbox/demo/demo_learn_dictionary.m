function centres = demo_learn_dictionary (descriptors, V, seed)
  ## One dictionary of V visual words for all photos together: the samplers
  ## share one word-by-topic table, so word w must mean the same in every
  ## photo. vl_kmeans draws its start from VLFeat's own generator, which
  ## Octave's rand state does not reach; vl_twister seeds it.
  if (columns (descriptors) < V)
    error ("segmentation_demo: %d descriptors cannot give %d visual words",
           columns (descriptors), V);
  endif
  vl_twister ("state", seed);
  centres = vl_kmeans (descriptors, V, "Initialization", "plusplus");
endfunction
