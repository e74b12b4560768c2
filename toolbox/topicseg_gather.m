function [seg, report] = topicseg_gather (outdir, varargin)
  ## TOPICSEG_GATHER  Collect the results of the tasks of topicseg_batch
  ##
  ##   [SEG, REPORT] = topicseg_gather (OUTDIR)
  ##   [SEG, REPORT] = topicseg_gather (OUTDIR, NAME, VALUE, ...)
  ##
  ##   Loads the result of every task of the batch in OUTDIR (its
  ##   batch.mat says which tasks there are) and reports by task number
  ##   the tasks that failed and those that left nothing yet (not run,
  ##   still running, or killed). A result file that cannot be read or
  ##   that is not this batch's task counts as failed.
  ##
  ##   SEG is a G-by-C cell array for G groups of C chains: SEG{g, c} is
  ##   the struct array topicseg_segment returned for chain c of group g
  ##   (one element per photo, in the group's order; with boundary,
  ##   uncertainty and hierarchy when the batch has "boundaries"), [] when
  ##   that task has no result.
  ##
  ##   Options:
  ##     "align"  topic numbers of independent runs are arbitrary; this
  ##              renumbers them with topicseg_match_topics over the label
  ##              images (the fields label_image, labels, region_topics
  ##              and the columns of table follow):
  ##              "none" (default) leaves them;
  ##              "chains" renumbers each group's chains to agree with its
  ##              first chain that has a result;
  ##              a task number R renumbers every result to agree with
  ##              task R's on the photos the two share (by file name), for
  ##              instance groups that all hold one reference photo; a
  ##              result that shares no photo with task R is left as it
  ##              is and listed in REPORT.unaligned.
  ##     "keep"   "all" (default) every chain; "best" only each group's
  ##              chain with the highest final log-likelihood (the first
  ##              on a tie), SEG then G-by-1. Chosen after aligning.
  ##
  ##   REPORT is a struct with the fields
  ##     tasks      T, the number of tasks of the batch
  ##     groups     1-by-G cell array: the photos of each group
  ##     done       the task numbers with a result
  ##     missing    the task numbers without a result or a failure record
  ##     failed     the task numbers that failed
  ##     failures   a struct array, one per failed task, with the fields
  ##                task, group, chain, seed, photos and message
  ##     kept       with "keep", "best": the chain kept of each group
  ##                (0 where no chain has a result); else []
  ##     perm       a cell array the size of SEG: the renumbering given to
  ##                each result (topic k became perm(k)); [] where none
  ##     unaligned  the task numbers that "align" could not renumber
  ##   When some task has no result a warning (identifier
  ##   topicseg:incomplete) names the missing and the failed ones.
  ##
  ##   Example:
  ##     topicseg_batch ("photos.txt", "out", "chains", 3);
  ##     [seg, report] = topicseg_gather ("out", "align", "chains", "keep", "best");
  ##     report.failed
  ##
  ##   See also: topicseg_batch, topicseg_match_topics.

  if (nargin < 1)
    print_usage ();
  endif
  p = inputParser ();
  p.FunctionName = "topicseg_gather";
  p.addRequired ("outdir", @(v) check_option ("text", v, "OUTDIR") && ! isempty (v));
  p.addParameter ("align", "none", @(v) check_align (v));
  p.addParameter ("keep", "all", @(v) check_option ("choice", v, "keep", {"all", "best"}));
  p.parse (outdir, varargin{:});
  opts = p.Results;
  batch = read_batch (outdir, "topicseg_gather");
  G = numel (batch.groups);
  report = struct ("tasks", batch.tasks, "groups", {batch.groups}, "done", [],
                   "missing", [], "failed", [], "failures", struct ("task", {},
                   "group", {}, "chain", {}, "seed", {}, "photos", {}, "message", {}),
                   "kept", [], "perm", {cell(G, batch.chains)}, "unaligned", []);
  seg = cell (G, batch.chains);
  for t = 1:batch.tasks
    [g, c] = batch_task (batch, t);
    [seg{g, c}, failure] = task_result (batch, outdir, t);
    if (! isempty (seg{g, c}))
      report.done(end+1) = t;
    elseif (isempty (failure))
      report.missing(end+1) = t;
    else
      report.failed(end+1) = t;
      report.failures(end+1) = failure;
    endif
  endfor
  [seg, report] = align_results (seg, report, batch, opts.align);
  if (strcmpi (opts.keep, "best"))
    [seg, report] = keep_best (seg, report);
  endif
  if (! isempty (report.missing) || ! isempty (report.failed))
    warning ("topicseg:incomplete",
             "topicseg_gather: %d of %d tasks have no result (missing: %s; failed: %s)",
             numel (report.missing) + numel (report.failed), batch.tasks,
             task_list (report.missing), task_list (report.failed));
  endif
endfunction

function ok = check_align (align)
  ok = ((ischar (align) && isrow (align) && any (strcmpi (align, {"none", "chains"})))
        || (isnumeric (align) && isscalar (align) && isreal (align)
            && align >= 1 && align == fix (align)));
  if (! ok)
    error ("align must be \"none\", \"chains\" or a task number");
  endif
endfunction

function text = task_list (tasks)
  text = "none";
  if (! isempty (tasks))
    text = strjoin (arrayfun (@(t) sprintf ("%d", t), tasks, "uniformoutput", false), " ");
  endif
endfunction

## Task T's result, or what made it fail: its record, or why its result
## file does not serve.
function [seg, failure] = task_result (batch, outdir, t)
  seg = failure = [];
  files = task_files (outdir, t);
  [g, c, seed] = batch_task (batch, t);
  expected = struct ("task", t, "group", g, "chain", c, "seed", seed,
                     "photos", {batch.groups{g}});
  if (isfile (files.result))
    try
      held = load (files.result);
      if (! all (isfield (held, {"seg", "task", "group", "chain", "seed", "photos"}))
          || ! isequal (rmfield (held, setdiff (fieldnames (held), fieldnames (expected))),
                        expected))
        error ("it is not task %d of this batch", t);
      endif
      seg = held.seg;
    catch err
      failure = expected;
      failure.message = sprintf ("%s: %s", files.result, err.message);
    end_try_catch
  elseif (isfile (files.failed))
    failure = expected;
    try
      failure.message = load (files.failed).failure.message;
    catch err
      failure.message = sprintf ("%s: %s", files.failed, err.message);
    end_try_catch
  endif
endfunction

function [seg, report] = align_results (seg, report, batch, align)
  if (strcmpi (align, "none"))
    return;
  endif
  if (ischar (align))
    for g = 1:rows (seg)
      c_ref = find (! cellfun ("isempty", seg(g, :)), 1);
      for c = c_ref+1:columns (seg)
        [seg{g, c}, report.perm{g, c}] = renumber (seg{g, c}, batch.groups{g},
                                                   seg{g, c_ref}, batch.groups{g});
      endfor
    endfor
    return;
  endif
  if (align > batch.tasks)
    error ("topicseg_gather: align: task %d is not one of the tasks 1..%d",
           align, batch.tasks);
  endif
  [g_ref, c_ref] = batch_task (batch, align);
  ref = seg{g_ref, c_ref};
  if (isempty (ref))
    error ("topicseg_gather: align: task %d has no result", align);
  endif
  for t = setdiff (report.done, align)
    [g, c] = batch_task (batch, t);
    [seg{g, c}, report.perm{g, c}] = renumber (seg{g, c}, batch.groups{g}, ref,
                                               batch.groups{g_ref});
    if (isempty (report.perm{g, c}))
      report.unaligned(end+1) = t;
    endif
  endfor
endfunction

## SEG renumbered to agree with REF on the photos they share; PERM is []
## when they share none.
function [seg, perm] = renumber (seg, photos, ref, ref_photos)
  perm = [];
  if (isempty (seg))
    return;
  endif
  [~, in_seg, in_ref] = intersect (photos, ref_photos, "stable");
  if (isempty (in_seg))
    return;
  endif
  labels = cell2mat (arrayfun (@(s) s.label_image(:), seg(in_seg)(:), "uniformoutput", false));
  ref_labels = cell2mat (arrayfun (@(s) s.label_image(:), ref(in_ref)(:), "uniformoutput", false));
  K = columns (seg(1).table);
  perm = topicseg_match_topics (ref_labels, labels);
  ## Topics that no pixel carries keep the numbers left over, in order.
  perm = [perm, setdiff(1:K, perm)];
  for j = 1:numel (seg)
    seg(j).label_image = perm(seg(j).label_image);
    seg(j).labels = perm(seg(j).labels);
    if (isfield (seg, "region_topics"))
      seg(j).region_topics = reshape (perm(seg(j).region_topics), size (seg(j).region_topics));
    endif
    seg(j).table(:, perm) = seg(j).table;
  endfor
endfunction

function [seg, report] = keep_best (seg, report)
  G = rows (seg);
  report.kept = zeros (1, G);
  kept = cell (G, 1);
  perm = cell (G, 1);
  for g = 1:G
    final = -Inf (1, columns (seg));
    for c = find (! cellfun ("isempty", seg(g, :)))
      final(c) = seg{g, c}(1).loglik(end);
    endfor
    final(isnan (final)) = -Inf;
    [~, best] = max (final);
    if (! isempty (seg{g, best}))
      report.kept(g) = best;
      kept{g} = seg{g, best};
      perm{g} = report.perm{g, best};
    endif
  endfor
  seg = kept;
  report.perm = perm;
endfunction

%!shared photos, groups, opts, out
%! ## Two small photos of three stripes of flat colour; the second photo
%! ## is in both groups.
%! photos = strcat (tempname (), {"_a.png", "_b.png"});
%! colours = [0.8 0.2 0.1; 0.2 0.7 0.3; 0.1 0.3 0.9];
%! rand ("state", 4);
%! for i = 1:2
%!   stripe = repmat (1 + ((1:60) > 14 + 4 * i) + ((1:60) > 38 + 2 * i), 48, 1);
%!   img = reshape (colours(stripe, :), 48, 60, 3);
%!   imwrite (uint8 (255 * min (max (img + 0.05 * rand (size (img)), 0), 1)), photos{i});
%! endfor
%! groups = {photos, photos(2)};
%! opts = {"K", 3, "schedule", [6 2 2], "V", 6, "site_size", 6, "chains", 3};
%! out = tempname ();
%! topicseg_batch (groups, out, opts{:}, "processes", 1);

## Every result comes back in its place, as the task wrote it.
%!test
%! [seg, report] = topicseg_gather (out);
%! assert (size (seg), [2 3]);
%! assert ([report.tasks, report.done], [6, 1:6]);
%! assert (isempty (report.missing) && isempty (report.failed) && isempty (report.unaligned));
%! assert (report.groups, groups);
%! for t = 1:6
%!   g = mod (t - 1, 2) + 1;
%!   c = floor ((t - 1) / 2) + 1;
%!   assert (seg{g, c}, load (fullfile (out, sprintf ("task_%04d.mat", t))).seg);
%!   assert (seg{g, c}(1).seed, t);
%! endfor

## "chains" renumbers every chain of a group to agree with its first one:
## a chain whose topics are those of the first, renumbered, gets them back
## whole (labels, label images and the table's columns).
%!test
%! [seg, report] = topicseg_gather (out);
%! assert (unique ([seg{1, 1}.label_image](:))', 1:3);
%! shuffle = [2 3 1];
%! copy = seg{1, 1};
%! for j = 1:2
%!   copy(j).label_image = shuffle(copy(j).label_image);
%!   copy(j).labels = shuffle(copy(j).labels);
%!   copy(j).region_topics(:) = shuffle(copy(j).region_topics);
%!   copy(j).table(:, shuffle) = copy(j).table;
%! endfor
%! copy(1).seed = 5;
%! copy(2).seed = 5;
%! task = load (fullfile (out, "task_0005.mat"));
%! task.seg = copy;
%! file = fullfile (out, "task_0005.mat");
%! original = [file ".original"];
%! copyfile (file, original);
%! unwind_protect
%!   save ("-v7", file, "-struct", "task");
%!   [aligned, report] = topicseg_gather (out, "align", "chains");
%!   assert (report.perm{1, 3}, [3 1 2]);
%!   expected = seg{1, 1};
%!   [expected.seed] = deal (5);
%!   assert (aligned{1, 3}, expected);
%!   assert ({aligned{1, 1}, aligned{2, 1}}, {seg{1, 1}, seg{2, 1}});
%!   assert (isempty (report.perm{1, 1}) && ! isempty (report.perm{2, 2}));
%!   for g = 1:2
%!     for c = 2:3
%!       agree = @(s) mean (cell2mat (arrayfun (@(x) x.label_image(:), s, "uniformoutput", false))
%!                          == cell2mat (arrayfun (@(x) x.label_image(:), seg{g, 1}, "uniformoutput", false)));
%!       assert (agree (aligned{g, c}) >= agree (seg{g, c}));
%!       assert (sort (report.perm{g, c}), 1:3);
%!       assert (sum (aligned{g, c}(1).table(:)), sum (seg{g, c}(1).table(:)));
%!       ## Each region's topic is renumbered as its pixels' topics are.
%!       given = seg{g, c};
%!       if (g == 1 && c == 3)
%!         given = copy;
%!       endif
%!       perm = report.perm{g, c};
%!       for j = 1:numel (aligned{g, c})
%!         assert (aligned{g, c}(j).region_topics, perm(given(j).region_topics)(:));
%!         assert (aligned{g, c}(j).label_image, perm(given(j).label_image));
%!       endfor
%!     endfor
%!   endfor
%! unwind_protect_cleanup
%!   movefile (original, file);
%! end_unwind_protect

## A reference task renumbers the results of every group on the photos
## they share with it; "best" then keeps each group's best chain.
%!test
%! [seg, report] = topicseg_gather (out, "align", 2, "keep", "best");
%! assert (size (seg), [2 1]);
%! raw = topicseg_gather (out);
%! ref = raw{2, 1}.label_image;
%! for g = 1:2
%!   final = cellfun (@(s) s(1).loglik(end), raw(g, :));
%!   [~, best] = max (final);
%!   assert (report.kept(g), best);
%!   assert (seg{g}(1).seed, raw{g, best}(1).seed);
%!   if (g == 2 && best == 1)
%!     assert (isempty (report.perm{g}));   # the reference itself
%!     continue;
%!   endif
%!   shared = seg{g}(end).label_image;
%!   assert (report.perm{g}(raw{g, best}(end).label_image), shared);
%!   assert (mean (shared(:) == ref(:)) >= mean (raw{g, best}(end).label_image(:) == ref(:)));
%! endfor

## Missing and failed tasks are named, with the failure's message; a
## result file that is another task's counts as failed; the rest comes back.
%!test
%! broken = tempname ();
%! missing = [tempname() ".png"];
%! unwind_protect
%!   topicseg_batch ({photos{1}, missing, photos{2}}, broken, opts{:}, "processes", 1,
%!                   "tasks", [1 2 3 4 6]);
%!   copyfile (fullfile (broken, "task_0001.mat"), fullfile (broken, "task_0006.mat"));
%!   warning ("off", "topicseg:incomplete", "local");
%!   [seg, report] = topicseg_gather (broken);
%!   assert (report.done, [1 3 4]);
%!   assert (report.missing, [5 7 8 9]);
%!   assert (report.failed, [2 6]);
%!   assert ([report.failures.seed], [2 6]);
%!   assert (! isempty (strfind (report.failures(1).message, missing)));
%!   assert (! isempty (strfind (report.failures(2).message, "it is not task 6 of this batch")));
%!   assert (isempty (seg{2, 1}) && isempty (seg{3, 2}) && ! isempty (seg{1, 2}));
%!   warning ("on", "topicseg:incomplete", "local");
%!   lastwarn ("");
%!   evalc ("topicseg_gather (broken);");
%!   [msg, id] = lastwarn ();
%!   assert (id, "topicseg:incomplete");
%!   assert (msg, "topicseg_gather: 6 of 9 tasks have no result (missing: 5 7 8 9; failed: 2 6)");
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (broken, "s");
%! end_unwind_protect

%!error <Invalid call> topicseg_gather ()
%!error <holds no batch> topicseg_gather (tempname ())
%!error <failed validation of KEEP> topicseg_gather (tempname (), "keep", "worst")
%!error <failed validation of ALIGN. align must be "none", "chains" or a task number> topicseg_gather (tempname (), "align", "groups")
%!test
%! fail ("topicseg_gather (out, \"align\", 7)", "align: task 7 is not one of the tasks 1..6");

## (The shared photos and folder go last.)
%!test
%! delete (photos{:});
%! confirm_recursive_rmdir (false, "local");
%! rmdir (out, "s");
