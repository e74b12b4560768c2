function opts = demo_options (repo_root, varargin)
  ## Fills in the defaults of segmentation_demo and applies the NAME, VALUE
  ## pairs the user gave. Unknown names are refused, so a typo never leaves a
  ## default silently in place.
  ## Apart from the photos, the folder and the size, the defaults are those
  ## of topicseg_segment.
  recipe = topicseg_recipe ();
  opts = struct ( ...
    "photos", {{fullfile(repo_root, "data", "coffee.png"), ...
                fullfile(repo_root, "data", "chelsea.png"), ...
                fullfile(repo_root, "data", "tulips.png")}}, ...
    "out", fullfile (repo_root, "demo", "out"), ...
    "sites", recipe.site_method, ...
    "region_size", recipe.site_size, ...
    "patch", 8, ...
    "longest", 320, ...
    "K", recipe.K, ...
    "schedule", recipe.schedule, ...
    "V", recipe.V, ...
    "lambda", recipe.lambda, ...
    "Eta", recipe.Eta, ...
    "neighbours", recipe.neighbours, ...
    "scale_k", recipe.scale_neighbour, ...
    "seed", recipe.seed, ...
    "chains", recipe.chains, ...
    "quiet", false);
  if (mod (numel (varargin), 2) != 0)
    error ("segmentation_demo: options come as NAME, VALUE pairs");
  endif
  for i = 1:2:numel (varargin)
    name = varargin{i};
    if (! ischar (name) || ! isfield (opts, name))
      error ("segmentation_demo: unknown option '%s'", disp_name (name));
    endif
    opts.(name) = varargin{i+1};
  endfor
  if (ischar (opts.photos))
    opts.photos = {opts.photos};
  endif
  ## The plug-ins take the sampler's dump file in the output folder as it is
  ## given, with no shell to expand a leading ~.
  if (! (ischar (opts.out) && isrow (opts.out)))
    error ("segmentation_demo: out must be a folder name");
  endif
  opts.out = tilde_expand (opts.out);
  opts.photos = cellfun (@tilde_expand, opts.photos, "uniformoutput", false);
  opts.sites = lower (opts.sites);
  if (! any (strcmp (opts.sites, {"slic", "patches"})))
    error ("segmentation_demo: sites must be \"slic\" or \"patches\"");
  endif
  check_count (opts.K, "K", 2);
  check_count (opts.V, "V", 2);
  check_count (opts.neighbours, "neighbours", 1);
  check_count (opts.scale_k, "scale_k", 1);
  if (opts.scale_k > opts.neighbours)
    error ("segmentation_demo: scale_k must not exceed neighbours");
  endif
  if (isempty (opts.schedule) || any (opts.schedule(:) < 0)
      || any (opts.schedule(:) != fix (opts.schedule(:))))
    error ("segmentation_demo: schedule must be a non-empty vector of sweep counts");
  endif
  opts.schedule = opts.schedule(:).';
  if (! any (numel (opts.lambda) == [1 opts.K]) || any (opts.lambda(:) < 0)
      || any (opts.lambda(:) > 1))
    error ("segmentation_demo: lambda must be one weight in [0, 1] or K of them");
  endif
  if (numel (opts.lambda) == 1)
    opts.lambda = repmat (opts.lambda, 1, opts.K);
  endif
  opts.lambda = opts.lambda(:).';
  if (! isscalar (opts.seed) || opts.seed != fix (opts.seed) || opts.seed < 0)
    error ("segmentation_demo: seed must be a non-negative whole number");
  endif
  check_count (opts.chains, "chains", 1);
  if (! isscalar (opts.quiet) || ! any (opts.quiet == [0 1]))
    error ("segmentation_demo: quiet must be true or false");
  endif
endfunction

function check_count (value, name, least)
  if (! isscalar (value) || value != fix (value) || value < least)
    error ("segmentation_demo: %s must be a whole number of at least %d", name, least);
  endif
endfunction

function text = disp_name (name)
  if (ischar (name))
    text = name;
  else
    text = class (name);
  endif
endfunction
