function [pixel, descriptors] = demo_dense_sift (rgb)
  ## Dense SIFT of the grey photo: a descriptor every 4 pixels over 4-pixel
  ## bins. PIXEL is the linear index of each descriptor's centre pixel,
  ## DESCRIPTORS holds one 128-value descriptor per column (single).
  grey = single (rgb2gray (rgb));
  [frames, descriptors] = vl_dsift (grey, "step", 4, "size", 4, "fast");
  ## Frames are [x; y], 1-based, possibly between two pixels.
  [rows, cols] = size (grey);
  x = min (max (round (frames(1, :)), 1), cols);
  y = min (max (round (frames(2, :)), 1), rows);
  pixel = sub2ind ([rows cols], y, x);
  descriptors = single (descriptors);
endfunction
