function [imgs, sites] = photo_list (imgs, sites, caller)
  ## One photo or a cell array of photos, each as doubles, with a site map
  ## each (SITES is one map or a cell array in the same order; leave it out
  ## to get the photos alone).
  if (! iscell (imgs))
    imgs = {imgs};
  endif
  if (isempty (imgs))
    error ("%s: give at least one photo", caller);
  endif
  imgs = imgs(:).';
  for j = 1:numel (imgs)
    imgs{j} = image_as_double (imgs{j}, caller, j);
  endfor
  if (nargin < 2 || isempty (sites) && nargout < 2)
    return;
  endif
  if (! iscell (sites))
    sites = {sites};
  endif
  if (numel (sites) != numel (imgs))
    error ("%s: %d photos but %d site map(s)", caller, numel (imgs), numel (sites));
  endif
  sites = sites(:).';
  for j = 1:numel (imgs)
    check_site_map (sites{j}, imgs{j}, caller);
  endfor
endfunction
