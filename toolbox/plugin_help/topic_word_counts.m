%TOPIC_WORD_COUNTS  Count the visual words of each topic in one labelling
%
%  COUNTS = topic_word_counts(WORDS, LABELS, V, K)
%
%  Inputs:
%    WORDS   N-by-1 double column: the visual word of each site, 1..V.
%    LABELS  double array whose first N values (column-major) are the topic
%            of each site, 1..K. An N-by-S matrix of label samples, as the
%            samplers return it, uses its first column.
%    V       dictionary size, at least 2.
%    K       number of topics, at least 2.
%
%  Output:
%    COUNTS  K-by-V double matrix: COUNTS(k, v) is the number of sites with
%            topic k and visual word v.
%
%  Words outside 1..V, labels outside 1..K, fewer than N labels, negative
%  sizes, sparse, complex or non-double words or labels, and inputs of more
%  than two dimensions are refused with an error naming the fault.
%
%  Example:
%    counts = topic_word_counts([1; 2; 2; 3], [1; 1; 2; 2], 3, 2)
%    % counts = [1 1 0; 0 1 1]
%
%  See also: zel_sample_images, zel_sample_image.
