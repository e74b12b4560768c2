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

## A dictionary whose centres do not fit it, or are not all finite, is
## refused with what is wrong, where it would give every site one word.
%!test
%! good = struct ("V", 2, "centres", zeros (2, 10), "orientation_bins", 8, "blur_sigmas", 1,
%!                "integration_sigma", 0, "chroma_weight", 0);
%! cases = {"centres", [0 NaN zeros(1, 8); zeros(1, 10)], "its centres must be finite numbers, and 1 of them \\(in centre 1 first\\) are NaN or Inf";
%!          "centres", [zeros(1, 10); Inf(1, 10)], "10 of them \\(in centre 2 first\\) are NaN or Inf";
%!          "centres", zeros(3, 10), "its centres must be V = 2 rows of 10 numbers \\(8 orientation bins times 1 blurs, and two chroma values\\), not a 3-by-10 array";
%!          "centres", zeros(2, 9), "not a 2-by-9 array";
%!          "centres", "ab", "not a char";
%!          "V", 1.5, "its V must be a whole number of at least 2";
%!          "V", NaN, "its V must be a whole number of at least 2"};
%! for c = 1:rows (cases)
%!   dict = setfield (good, cases{c, 1}, cases{c, 2});
%!   fail ("topicseg_words (zeros (2), ones (2), dict)", ["topicseg_words: DICT must be a dictionary of topicseg_dictionary: .*" cases{c, 3}]);
%! endfor
