function ok = check_option (kind, value, name, varargin)
  ## The validators of the functions' options: true when VALUE suits, else an
  ## error that names the option NAME and says what it must be (inputParser
  ## puts the function and the option in front of it).
  ##   check_option ("count", V, NAME, LEAST)      whole number >= LEAST
  ##   check_option ("number", V, NAME, LOW, HIGH)  one finite number in [LOW, HIGH]
  ##   check_option ("numbers", V, NAME, LOW, HIGH) a vector of such numbers
  ##   check_option ("choice", V, NAME, CHOICES)    one of the texts CHOICES
  ##   check_option ("flag", V, NAME)               true or false
  ##   check_option ("schedule", V, NAME)           non-empty vector of sweep counts
  ##   check_option ("text", V, NAME)               a character row
  switch (kind)
    case "count"
      least = varargin{1};
      ok = (isnumeric (value) && isreal (value) && isscalar (value)
            && isfinite (value) && value == fix (value) && value >= least);
      what = sprintf ("a whole number of at least %d", least);
    case "number"
      [low, high] = deal (varargin{:});
      ok = (is_real_vector (value) && isscalar (value) && value >= low
            && value <= high);
      what = sprintf ("a number from %g to %g", low, high);
    case "numbers"
      [low, high] = deal (varargin{:});
      ok = (is_real_vector (value) && ! isempty (value) && all (value >= low)
            && all (value <= high));
      what = sprintf ("a number or a vector of numbers, each from %g to %g",
                      low, high);
    case "choice"
      choices = varargin{1};
      ok = ischar (value) && isrow (value) && any (strcmpi (value, choices));
      what = sprintf ("one of %s", strjoin (strcat ("\"", choices, "\""), ", "));
    case "flag"
      ok = ((islogical (value) || isnumeric (value)) && isscalar (value)
            && any (value == [0 1]));
      what = "true or false";
    case "schedule"
      ok = (is_real_vector (value) && ! isempty (value) && all (value >= 0)
            && all (value == fix (value)) && all (value < 2^32));
      what = "a non-empty vector of whole numbers of sweeps (0 or more each)";
    case "text"
      ok = ischar (value) && (isrow (value) || isempty (value));
      what = "a character string";
    otherwise
      error ("check_option: unknown kind %s", kind);
  endswitch
  if (! ok)
    error ("%s must be %s", name, what);
  endif
endfunction

function ok = is_real_vector (value)
  ok = (isnumeric (value) && isreal (value) && isvector (value)
        && all (isfinite (value)));
endfunction
