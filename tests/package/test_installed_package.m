## Tests of the installed package: every plug-in is a binary on the path,
## with its help text beside it, where help finds it. (A help text left in
## the package folder would also shadow the binary.)

%!test
%! names = {"zel_sample_image", "zel_sample_images", "zel_sample_images_shared", ...
%!          "zel_sample_images_lda", "neighbour_affinity", "topic_word_counts"};
%! for i = 1:numel (names)
%!   [folder, ~, ext] = fileparts (which (names{i}));
%!   assert (ext, ".mex", names{i});
%!   assert (isfile (fullfile (folder, [names{i} ".m"])), true, names{i});
%!   assert (! isempty (strfind (evalc (["help " names{i}]), [names{i} "("])),
%!           true, names{i});
%! endfor
