function files = demo_write_pictures (photos, run, opts)
  ## Writes the demo's pictures into opts.out and returns their paths: per
  ## photo, the photo beside its topics painted over it; the log-likelihood
  ## per sample; the word-by-topic counts. Everything is drawn at a fixed
  ## size, so a repeated run writes the same bytes.
  names = unique_names ({photos.name});
  files = {};
  for j = 1:numel (photos)
    file = fullfile (opts.out, [names{j} "_topics.png"]);
    picture = [photos(j).rgb, ones(rows (photos(j).rgb), 4, 3), ...
               topicseg_overlay(photos(j).rgb, run.topic_maps{j})];
    write_replacing (file, @(name) imwrite (im2uint8 (picture), name, "png"));
    files{end+1} = file;
  endfor
  files{end+1} = plot_loglik (run.loglik, opts, fullfile (opts.out, "loglik.png"));
  files{end+1} = plot_word_topics (run.word_counts, names, opts,
                                   fullfile (opts.out, "word_topics.png"));
endfunction

function file = plot_loglik (loglik, opts, file)
  figure_handle = hidden_figure ([640 400]);
  cleanup = onCleanup (@() close (figure_handle));
  sweeps = cumsum (opts.schedule);
  plot (sweeps, loglik, "-o", "linewidth", 1.5);
  xlabel ("sweeps done");
  ylabel ("log-likelihood of all photos");
  title (sprintf ("Log-likelihood after each of the %d samples", numel (loglik)));
  grid on;
  write_replacing (file, @(name) print (figure_handle, name, "-dpng", "-r100"));
endfunction

function file = plot_word_topics (word_counts, names, opts, file)
  ## One panel per photo (topic_word_counts of its last sample) and one for
  ## the shared table that the sampler returned.
  panels = numel (word_counts) + 1;
  figure_handle = hidden_figure ([720 200 * panels]);
  cleanup = onCleanup (@() close (figure_handle));
  total = zeros (opts.K, opts.V);
  for p = 1:panels
    subplot (panels, 1, p);
    if (p < panels)
      counts = word_counts{p};
      total += counts;
      label = names{p};
    else
      counts = total;
      label = "all photos (shared table)";
    endif
    imagesc (counts);
    colormap (hot (64));
    colorbar ();
    set (gca, "ytick", 1:opts.K);
    ylabel ("topic");
    title (sprintf ("%s: sites per visual word and topic", strrep (label, "_", "\\_")));
  endfor
  xlabel ("visual word");
  write_replacing (file, @(name) print (figure_handle, name, "-dpng", "-r100"));
endfunction

function write_replacing (file, write)
  ## WRITE (NAME) writes the picture under a fresh name beside FILE, which
  ## then replaces FILE: only a regular file there, or nothing, since
  ## imwrite and print would write into a device or a pipe the name leads
  ## to. Links are followed, so that a link stays and its target is
  ## replaced; a write that fails leaves the old picture as it was.
  [info, err] = stat (file);
  if (err == 0 && ! S_ISREG (info.mode))
    error ("segmentation_demo: cannot write %s: it is not a regular file (a device, a pipe, a socket or a folder)",
           file);
  endif
  target = file;
  if (err == 0)
    target = canonicalize_file_name (file);
  endif
  partial = sprintf ("%s.%d.partial", target, getpid ());
  try
    write (partial);
    [status, msg] = rename (partial, target);
    if (status != 0)
      error ("segmentation_demo: cannot write %s: %s", file, msg);
    endif
  catch problem
    if (exist (partial, "file"))
      delete (partial);
    endif
    rethrow (problem);
  end_try_catch
endfunction

function handle = hidden_figure (size_px)
  ## A headless Octave draws with gnuplot, which warns that it is not the
  ## interactive toolkit; nothing here is interactive.
  warning ("off", "Octave:gnuplot-graphics", "local");
  handle = figure ("visible", "off", "units", "pixels",
                   "position", [0 0 size_px], "paperunits", "inches",
                   "paperposition", [0 0 size_px / 100]);
endfunction

function names = unique_names (names)
  ## Two photos of the same name would overwrite each other's picture.
  for j = 1:numel (names)
    if (sum (strcmp (names, names{j})) > 1)
      names{j} = sprintf ("%s_%d", names{j}, j);
    endif
  endfor
endfunction
