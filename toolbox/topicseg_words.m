function words = topicseg_words (img, sites, dict)
  ## TOPICSEG_WORDS  The visual word of every site of a photo
  ##
  ##   WORDS = topicseg_words (IMG, SITES, DICT)
  ##
  ##   Describes each site of the site map SITES of the photo IMG as
  ##   topicseg_dictionary does (texture and chroma), and gives it the word (1..DICT.V) of the
  ##   nearest dictionary centre (ties to the lower word). WORDS is an N-by-1
  ##   column, ready for the samplers' visual-word input. Any photo works,
  ##   also one the dictionary did not learn from.
  ##
  ##   Example:
  ##     img = imread ("data/tulips.png");
  ##     sites = topicseg_sites (img);
  ##     dict = topicseg_dictionary (img, sites, 16);
  ##     words = topicseg_words (img, sites, dict);
  ##     topic_counts = accumarray (words, 1, [dict.V 1]);
  ##
  ##   See also: topicseg_dictionary, topic_word_counts.

  if (nargin != 3)
    print_usage ();
  endif
  check_dictionary (dict, "topicseg_words");
  img = image_as_double (img, "topicseg_words");
  check_site_map (sites, img, "topicseg_words");
  photo = photo_inputs (img);
  options = descriptor_options (dict);
  descriptors = topicseg_pipeline ("descriptors", photo{:}, double (sites), options{:});
  words = topicseg_pipeline ("words", descriptors, double (dict.centres));
endfunction

%!error <Invalid call> topicseg_words (1, 1)
%!error <topicseg_words: DICT must be a dictionary of topicseg_dictionary> topicseg_words (1, 1, struct ("V", 2))
%!error <topicseg_words: the site map must be 2-by-2>
%! dict = struct ("V", 2, "centres", zeros (2, 10), "orientation_bins", 8, "blur_sigmas", 1,
%!                "integration_sigma", 0, "chroma_weight", 0);
%! topicseg_words (zeros (2), 1, dict);
