## The "prepare_group" step of topicseg_pipeline, called as topicseg_segment
## calls it: every photo of the group gets, bit for bit, what the "sites"
## and "prepare" steps give it alone, whatever TOPICSEG_THREADS is; a photo
## at fault is named, the first of several.

## Photos of three sizes, grey and RGB, with edges and gradients.
%!function photos = group_photos ()
%!  [r, c] = ndgrid (linspace (0, 1, 40), linspace (0, 1, 52));
%!  rgb = cat (3, 0.2 + 0.6 * (r > 0.5), 0.3 + 0.4 * c, 0.5 + 0.3 * sin (12 * (r + c)));
%!  photos = {rgb, mean(rgb(1:30, 1:36, :), 3), rgb(end:-1:5, 8:end, :), 0.9 * rgb};
%!endfunction

%!function inputs = photo_inputs (img)
%!  inputs = {reshape(img, [], size (img, 3)), rows(img)};
%!endfunction

## Every output of the steps of one photo, photo by photo: {sites, X, A, F}.
%!function out = one_by_one (photos, maps, method, words)
%!  out = cell (numel (photos), 4);
%!  for j = 1:numel (photos)
%!    photo = photo_inputs (photos{j});
%!    if (isempty (maps))
%!      out{j, 1} = topicseg_pipeline ("sites", photo{:}, method, 6, 10, 10);
%!    else
%!      out{j, 1} = maps{j};
%!    endif
%!    [out{j, 2:4}] = topicseg_pipeline ("prepare", photo{:}, out{j, 1}, 10, 7, words{:});
%!  endfor
%!endfunction

%!function out = together (photos, maps, method, words)
%!  inputs = cellfun (@photo_inputs, photos, "uniformoutput", false);
%!  pixels = cellfun (@(in) in{1}, inputs, "uniformoutput", false);
%!  heights = cellfun (@(in) in{2}, inputs);
%!  [sites, X, A, F] = topicseg_pipeline ("prepare_group", pixels, heights, maps,
%!                                        method, 6, 10, 10, 10, 7, words{:});
%!  out = [sites(:), X(:), A(:), F(:)];
%!endfunction

## The bits of every output, sparse ones by their entries.
%!function b = bits (out)
%!  b = cell (size (out));
%!  for k = 1:numel (out)
%!    x = out{k};
%!    if (issparse (x))
%!      [i, j, v] = find (x);
%!      b{k} = {size(x), i, j, typecast(v, "uint64")};
%!    else
%!      b{k} = {size(x), typecast(x(:), "uint64")};
%!    endif
%!  endfor
%!endfunction

%!test
%! photos = group_photos ();
%! saved = getenv ("TOPICSEG_THREADS");
%! unwind_protect
%!   for words = {{8, [1 2], 6, 0.2}, {4, 1.5, 0, 1}, {[], [], [], []}}
%!     for method = {"slic", "patches"}
%!       setenv ("TOPICSEG_THREADS", "1");
%!       alone = one_by_one (photos, {}, method{1}, words{1});
%!       maps = alone(:, 1).';
%!       for threads = {"1", "2", "3", "16"}
%!         setenv ("TOPICSEG_THREADS", threads{1});
%!         assert (isequal (bits (together (photos, {}, method{1}, words{1})), bits (alone)),
%!                 "%s, %d words options, %s threads", method{1}, numel (words{1}{2}),
%!                 threads{1});
%!         ## Site maps given back: the same once more, the method unread.
%!         assert (isequal (bits (together (photos, maps, [], words{1})), bits (alone)));
%!       endfor
%!     endfor
%!   endfor
%! unwind_protect_cleanup
%!   setenv ("TOPICSEG_THREADS", saved);
%! end_unwind_protect

## The first photo at fault is named, as one call after another would
## have stopped at it.
%!test
%! photos = group_photos ();
%! photos{2}(3) = NaN;
%! photos{4}(1) = Inf;
%! try
%!   together (photos, {}, "slic", {[], [], [], []});
%!   error ("no error");
%! catch err
%!   assert (err.message, "topicseg_pipeline: photo 2: the photo must hold finite values");
%! end_try_catch
%!error <photo 3: every site from 1 to N of the site map must hold a pixel>
%! photos = group_photos ();
%! maps = cellfun (@(img) ones (rows (img), columns (img)), photos, "uniformoutput", false);
%! maps{3}(1) = 3;
%! together (photos, maps, [], {[], [], [], []});
%!error <give one height per photo: 2 photos but 1 heights>
%! topicseg_pipeline ("prepare_group", {1, 1}, 1, [], "slic", 6, 10, 10, 10, 7, [], [], [], []);
