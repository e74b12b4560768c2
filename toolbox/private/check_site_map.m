function check_site_map (sites, img, caller)
  ## A site map must cover the photo pixel for pixel with sites 1..N.
  [H, W, ~] = size (img);
  if (! isnumeric (sites) || ! isequal (size (sites), [H W]))
    error ("%s: the site map must be %d-by-%d, the size of its photo", caller, H, W);
  endif
  values = sites(:);
  if (! isreal (values) || any (values != fix (values)) || any (values < 1))
    error ("%s: the site map must hold whole numbers from 1 to N", caller);
  endif
  if (! all (accumarray (values, 1) > 0))
    error ("%s: every site from 1 to N of the site map must hold a pixel", caller);
  endif
endfunction
