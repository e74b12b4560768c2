function picture = demo_topic_overlay (rgb, topic_map, K)
  ## The photo beside a half-and-half blend of the photo with its topic
  ## colours, with white lines where the topic changes.
  colours = demo_topic_colours (K);
  ## label2rgb returns uint8; blending needs doubles in [0, 1].
  tint = im2double (label2rgb (topic_map, colours));
  blend = 0.5 * rgb + 0.5 * tint;
  square = true (3);
  boundary = imdilate (topic_map, square) != imerode (topic_map, square);
  blend(repmat (boundary, [1 1 3])) = 1;
  gap = ones (rows (rgb), 4, 3);
  picture = [rgb, gap, blend];
endfunction
