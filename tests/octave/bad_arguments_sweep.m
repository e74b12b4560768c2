## -*- texinfo -*-
## @deftypefn {} {@var{messages} =} bad_arguments_sweep (@var{name}, @var{max_outputs}, @var{valid}, @var{count}, @var{seed})
## Calls plug-in @var{name} with @var{count} argument lists made by
## mutating the valid list @var{valid} (a cell row): arguments dropped or
## added, replaced by values of every class (single, integers, logical,
## char, struct, cell, function handle, complex, sparse logical, empty,
## special numbers) and by what only a real host passes (N-d arrays with
## and without elements, ranges, empty arrays of every shape, complex
## sparse arrays), turned into such a form of themselves (N-d, complex,
## another class, sparse, a NaN or Inf among their values), and, inside
## cell arguments, elements replaced or turned the same way; 0 to
## @var{max_outputs} + 1 outputs are requested.  Every call must either
## succeed or fail with a message that says what was wrong: not empty, more
## than the plug-in's name, and never "Unidentified exception".  Returns
## the distinct messages seen, and prints how many calls succeeded and how
## many were refused.  Uses @code{rand ("seed", @var{seed})}.
##
## For a longer run on demand, ZEL_SWEEP_SCALE multiplies @var{count} and
## ZEL_SWEEP_SEED is added to @var{seed} (tests/octave/bad_arguments_long.sh
## sets both).  Set ZEL_SWEEP_TRACE to print each case before it runs (to
## find the one that takes the process down).
## @end deftypefn
function messages = bad_arguments_sweep (name, max_outputs, valid, count, seed)
  count = round (count * environment_number ("ZEL_SWEEP_SCALE", 1));
  seed += environment_number ("ZEL_SWEEP_SEED", 0);
  rand ("seed", seed);
  f = str2func (name);
  trace = ! isempty (getenv ("ZEL_SWEEP_TRACE"));
  takes_cells = any (cellfun (@iscell, valid));
  messages = {};
  refused = 0;
  for c = 1:count
    args = mutate (valid);
    nout = pick (0:max_outputs + 1);
    if (trace)
      printf ("case %d: %d outputs, %d inputs: %s\n", c, nout, numel (args),
              describe (args));
      fflush (stdout);
    endif
    try
      if (nout == 0)
        f (args{:});
      else
        out = cell (1, nout);
        [out{:}] = f (args{:});
      endif
      ## No plug-in reads an N-d array soundly: one among the arguments, or
      ## among the elements of a cell argument of a plug-in that reads
      ## them, must be refused.
      if (holds_nd (args, takes_cells))
        error ("case %d (%s): an N-d array was accepted", c, describe (args));
      endif
    catch err
      if (! isempty (regexp (err.message, '^case \d+ \(', "once")))
        rethrow (err);
      endif
      refused++;
      text = err.message;
      reason = regexprep (text, ['^' name ': '], "");
      if (isempty (strtrim (reason)) || strcmp (strtrim (reason), name))
        error ("case %d (%s): the error names nothing: '%s'", c,
               describe (args), text);
      endif
      if (! isempty (strfind (text, "Unidentified exception")))
        error ("case %d (%s): %s", c, describe (args), text);
      endif
      if (! any (strcmp (messages, reason)))
        messages{end+1} = reason;
      endif
    end_try_catch
  endfor
  ## The counts are for whoever asked for them (CTest, the long runs); a
  ## pkg test run shows each file's verdict only.
  if (! isempty (getenv ("ZEL_SWEEP_REPORT")))
    printf ("bad_arguments_sweep %s, seed %d: %d calls, %d succeeded, %d refused with %d distinct messages\n",
            name, seed, count, count - refused, refused, numel (messages));
  endif
endfunction

function tf = holds_nd (args, look_in_cells)
  is_nd = @(a) ndims (a) > 2;
  tf = any (cellfun (is_nd, args));
  if (! tf && look_in_cells)
    for j = find (cellfun (@iscell, args))
      tf = tf || any (cellfun (is_nd, args{j}(:)));
    endfor
  endif
endfunction

function x = environment_number (variable, default)
  x = str2double (getenv (variable));
  if (isnan (x))
    x = default;
  endif
endfunction

function x = pick (values)
  if (iscell (values))
    x = values{randi (numel (values))};
  else
    x = values(randi (numel (values)));
  endif
endfunction

## Values of every class and of the shapes and numbers the checks look at.
## No finite sweep count above 3 below 2^32 is offered, so no call runs
## long.
function v = bad_value ()
  pool = {single([1 2]), int32([1; 2]), uint8(3), int8(-1), uint64(5), ...
          logical([1 0 1]), true, "abc", 'x', struct("a", 1), struct([]), ...
          {}, {1, 2}, {[]}, @sin, @(x) x, 1 + 2i, [1 2] * 1i, ...
          sparse(logical([1 0; 0 1])), sparse([1 0; 0 1]), sparse(3, 3), ...
          [], zeros(0, 3), zeros(3, 0), NaN, Inf, -Inf, -1, 0, -0, 0.5, 2.9, ...
          2^32, 2^53, 1e300, -1e300, realmin / 2^52, [NaN NaN], ones(2, 3), ...
          ones(3, 3), ones(3, 1), ones(1, 3), rand(2, 2), ones(2, 2, 2), ...
          int16(ones(3, 3)), single(ones(3, 3)), ...
          ## What only a real host passes: N-d arrays with and without
          ## elements, with pages and trailing zero dimensions; ranges;
          ## empty arrays of every shape; complex sparse arrays.
          zeros(3, 3, 0), zeros(2, 2, 0), zeros(1, 1, 0), zeros(3, 3, 0, 2), ...
          zeros(0, 0, 2), zeros(0, 3, 2), ones(3, 3, 2), ones(2, 1, 2), ...
          ones(1, 1, 3), reshape(1:8, 2, 2, 2), cat(3, [0 1; 1 0], [0 5; 5 0]), ...
          1:3, 0:0, 1:0, -1:1, 0.5:1:2.5, (1:3)', ...
          zeros(1, 0), zeros(0, 1), sparse(0, 3), single([]), false(0, 3), ...
          cell(0, 3), struct("a", {}), '', ...
          complex(1, 0), complex(ones(3, 3), 0), sparse([1 0; 0 1]) * 1i, ...
          single([1 2]) * 1i, ...
          ## Every other numeric class, logical and char matrices.
          int16([1 2]), uint16(2), int64(-3), uint32([1; 2; 3]), single(NaN), ...
          int8(ones(2, 2, 2)), logical(ones(3, 3)), ['ab'; 'cd'], ...
          ## Structs, cells and handles of other shapes.
          struct("a", {1, 2}), {ones(3)}, {{1}}, @() 1, ...
          ## NaN and Inf in shapes that the checks accept.
          NaN(3, 3), [1 Inf], [NaN; 1; 1], sparse([1 NaN; NaN 1]), -Inf(3, 1)};
  v = pick (pool);
endfunction

## X in a form only a real host passes, or of another class, or with a
## special number among its values; X itself when the form does not apply.
function y = host_form (x)
  y = x;
  try
    switch (randi (9))
      case 1  # N-d: the same elements with a dimension of 1 after the first
        if (issparse (x))
          x = full (x);  # a sparse array has two dimensions
        endif
        if (columns (x) > 1)
          y = reshape (x, [rows(x), 1, columns(x)]);
        else
          y = cat (3, x, x);
        endif
      case 2  # N-d without elements: a trailing zero dimension
        y = zeros ([size(x), 0]);
      case 3
        if (isnumeric (x))
          y = complex (x, 1);
        endif
      case 4
        y = pick ({single(x), int32(x), uint8(x), logical(x)});
      case 5
        y = sparse (x);
      case 6  # a special number in place of one value
        if (isnumeric (x) && ! isempty (x))
          y = double (x);
          y(randi (numel (y))) = pick ([NaN Inf -Inf -1 0 1e300 2^32]);
        endif
      case 7
        y = x.';
      case 8  # empty, of the same class and column count
        y = x(zeros (0, 1), :);
      case 9  # a range of the same first and last values
        if (isnumeric (x) && isvector (x) && numel (x) > 1)
          y = x(1):x(end);
        endif
    endswitch
  catch
    y = x;
  end_try_catch
endfunction

function args = mutate (valid)
  args = valid;
  for m = 1:randi (3)
    switch (randi (8))
      case 1  # drop trailing arguments
        args = args(1:randi ([0 numel(args)]));
      case 2  # extra arguments
        for k = 1:randi (3)
          args{end+1} = bad_value ();
        endfor
      case {3, 4}  # replace one argument
        if (! isempty (args))
          args{randi (numel (args))} = bad_value ();
        endif
      case 5  # replace an element inside a cell argument
        cells = find (cellfun (@iscell, args));
        if (! isempty (cells))
          j = cells(randi (numel (cells)));
          if (! isempty (args{j}))
            args{j}{randi (numel (args{j}))} = bad_value ();
          endif
        endif
      case 6  # reshape a cell argument, or wrap a plain one in a cell
        j = randi (max (numel (args), 1));
        if (j <= numel (args))
          if (iscell (args{j}))
            args{j} = pick ({reshape(args{j}, [], 1), [args{j}, args{j}], {}, cell(2, 2)});
          else
            args{j} = {args{j}};
          endif
        endif
      case 7  # turn one argument into a host-only form of itself
        if (! isempty (args))
          j = randi (numel (args));
          args{j} = host_form (args{j});
        endif
      case 8  # the same, for an element inside a cell argument
        cells = find (cellfun (@iscell, args));
        if (! isempty (cells))
          j = cells(randi (numel (cells)));
          if (! isempty (args{j}))
            e = randi (numel (args{j}));
            args{j}{e} = host_form (args{j}{e});
          endif
        endif
    endswitch
  endfor
endfunction

function s = describe (args)
  parts = cell (1, numel (args));
  for i = 1:numel (args)
    a = args{i};
    parts{i} = sprintf ("%s %s%s", class (a), mat2str (size (a)),
                        ifelse_text (issparse (a), " sparse", ""));
  endfor
  s = strjoin (parts, ", ");
endfunction

function t = ifelse_text (condition, yes, no)
  if (condition)
    t = yes;
  else
    t = no;
  endif
endfunction
