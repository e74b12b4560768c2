function img = image_as_double (img, caller, index)
  ## A photo as doubles in [0, 1] with one (grey) or three (RGB) channels:
  ## a file name is read, an indexed image is expanded through its colour map,
  ## any integer class is rescaled from its full range, and an alpha channel
  ## (the second of two channels, the fourth of four) is dropped. A
  ## floating-point photo must already lie in [0, 1]: the pipeline would
  ## clip it without a word. INDEX, when given, is the photo's place in the
  ## caller's list, named by a refusal.
  if (ischar (img))
    file = img;
    [img, map] = imread (file);
    if (! isempty (map))
      img = reshape (map(double (img) + double (isinteger (img)), :),
                     [rows(img), columns(img), 3]);
    endif
  endif
  if (! (isnumeric (img) || islogical (img)) || ! isreal (img)
      || ndims (img) > 3 || isempty (img))
    error ("%s: a photo must be a non-empty real H-by-W or H-by-W-by-C array, or a file name",
           caller);
  endif
  rescaled = isinteger (img);
  if (rescaled)
    low = double (intmin (class (img)));
    high = double (intmax (class (img)));
    ## In place, and without subtracting an unsigned class's 0: the same
    ## values as (double (img) - low) / (high - low), with one copy of the
    ## photo instead of three.
    img = double (img);
    if (low != 0)
      img -= low;
    endif
    img /= high - low;
  else
    img = double (img);
  endif
  switch (size (img, 3))
    case {1, 3}
    case 2
      img = img(:, :, 1);
    case 4
      img = img(:, :, 1:3);
    otherwise
      error ("%s: a photo must have 1 (grey), 2 (grey and alpha), 3 (RGB) or 4 (RGBA) channels, not %d",
             caller, size (img, 3));
  endswitch
  if (rescaled)
    ## Finite and in [0, 1] by construction: the checks below would only
    ## read the photo three more times.
    return;
  endif
  if (nargin < 3)
    name = "the photo";
  else
    name = sprintf ("photo %d", index);
  endif
  if (! all (isfinite (img(:))))
    error ("%s: a photo must hold finite values, and %s holds NaN or Inf", caller, name);
  endif
  low = min (img(:));
  high = max (img(:));
  if (low < 0 || high > 1)
    error ("%s: a floating-point photo must hold values from 0 to 1, and %s holds values from %g to %g",
           caller, name, low, high);
  endif
endfunction
