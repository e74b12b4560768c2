function rgb = demo_prepare_photo (file, longest)
  ## Reads a photo as RGB doubles in [0, 1], shrunk so that its longest side
  ## is at most LONGEST pixels. Grey photos are repeated into three channels
  ## and an alpha channel is ignored.
  rgb = im2double (imread (file));
  if (size (rgb, 3) == 1)
    rgb = repmat (rgb, [1 1 3]);
  endif
  rgb = rgb(:, :, 1:3);
  scale = longest / max (size (rgb)(1:2));
  if (scale < 1)
    rgb = imresize (rgb, round (size (rgb)(1:2) * scale), "bicubic");
    ## Bicubic interpolation overshoots at sharp edges.
    rgb = min (max (rgb, 0), 1);
  endif
endfunction
