## -*- texinfo -*-
## @deftypefn {} {@var{messages} =} bad_arguments_sweep (@var{name}, @var{max_outputs}, @var{valid}, @var{count}, @var{seed})
## Calls plug-in @var{name} with @var{count} argument lists made by
## mutating the valid list @var{valid} (a cell row): arguments dropped or
## added, replaced by values of every class (single, integers, logical,
## char, struct, cell, function handle, complex, sparse logical, empty,
## special numbers), and, inside cell arguments, elements replaced the same
## way; 0 to @var{max_outputs} + 1 outputs are requested.  Every call must
## either succeed or fail with a message that says what was wrong: not
## empty, more than the plug-in's name, and never "Unidentified exception".
## Returns the distinct messages seen.  Uses @code{rand ("seed", @var{seed})}.
##
## Set the environment variable ZEL_SWEEP_TRACE to print each case before
## it runs (to find the one that takes the process down).
## @end deftypefn
function messages = bad_arguments_sweep (name, max_outputs, valid, count, seed)
  rand ("seed", seed);
  f = str2func (name);
  trace = ! isempty (getenv ("ZEL_SWEEP_TRACE"));
  messages = {};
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
    catch err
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
          int16(ones(3, 3)), single(ones(3, 3))};
  v = pick (pool);
endfunction

function args = mutate (valid)
  args = valid;
  for m = 1:randi (3)
    switch (randi (6))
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
            args{j} = pick ({args{j}', [args{j}, args{j}], {}, cell(2, 2)});
          else
            args{j} = {args{j}};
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
