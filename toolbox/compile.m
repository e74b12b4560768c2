function compile(outdir, names, mode)
%COMPILE  Build the topicseg plug-ins with the host's own mex command
%
%  compile
%  compile(OUTDIR)
%  compile(OUTDIR, NAMES)
%  compile(OUTDIR, NAMES, 'portable')
%
%  Builds the seven plug-ins from the C++ sources of this repository, from
%  inside GNU Octave (mex is mkoctfile --mex) or MATLAB, without CMake.
%  Sources, flags and definitions come from plugins.mk at the repository
%  root, which the CMake build and the Octave package read too, so every
%  build gives the same results bit for bit. Each plug-in's help text
%  (toolbox/plugin_help/NAME.m) is copied beside its binary, where help
%  looks for it.
%
%  Inputs:
%    OUTDIR  folder for the binaries and their help texts; created when
%            missing. Default: the mex folder beside this file (toolbox/mex).
%    NAMES   cell array of plug-in names to build. Default ([] or absent):
%            all six.
%    'portable'  leave out the machine's own vector instructions
%            (-march=native), for binaries that run on other processors;
%            so does the environment variable ZEL_PORTABLE=1. The results
%            are the same.
%
%  Afterwards, topicseg_setup(OUTDIR) (or addpath(OUTDIR)) puts them on the
%  path. The Boost headers must be installed (Debian: libboost-dev).
%
%  Example, from the repository root:
%    addpath toolbox
%    compile                        % builds into toolbox/mex
%    topicseg_setup                 % adds toolbox/mex to the path
%    help zel_sample_image
%
%  See also: topicseg_setup.

toolboxDir = fileparts(mfilename('fullpath'));
rootDir = fileparts(toolboxDir);
if nargin < 1 || isempty(outdir)
  outdir = fullfile(toolboxDir, 'mex');
end
config = readBuildConfig(fullfile(rootDir, 'plugins.mk'));
plugins = pluginTable(config);
if nargin >= 2 && ~isempty(names)
  plugins = selectPlugins(plugins, names);
end
portable = strcmp(getenv('ZEL_PORTABLE'), '1');
if nargin >= 3
  if ~strcmp(mode, 'portable')
    error('compile: the third input can only be ''portable''');
  end
  portable = true;
end
cxxflags = [config.ZEL_STD_FLAGS, config.ZEL_EXACT_FLAGS];
if ~portable
  cxxflags = [cxxflags, config.ZEL_NATIVE_FLAGS];
end

if ~exist(outdir, 'dir')
  [ok, message] = mkdir(outdir);
  if ~ok
    error('compile: cannot create the output folder %s: %s', outdir, message);
  end
end

onOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if onOctave
  % mkoctfile takes its compiler flags from the environment; put the
  % caller's value back however the build ends.
  savedFlags = getenv('CXXFLAGS');
  setenv('CXXFLAGS', strjoin([cxxflags, config.ZEL_OPTIMISE_FLAGS], ' '));
  restoreFlags = onCleanup(@() setenv('CXXFLAGS', savedFlags));
  hostDefines = config.ZEL_OCTAVE_DEFINES;
else
  hostDefines = {};
end

current = '';
try
  for p = 1:numel(plugins)
    current = plugins(p).name;
    fprintf('Building %s\n', current);
    % A loaded plug-in cannot be replaced on disk while the host holds it.
    clear(current);
    flags = hostFlags(onOctave, outdir, current, cxxflags, config);
    sources = fullfile(rootDir, plugins(p).sources);
    mex(flags{:}, ['-I' rootDir], config.ZEL_DEFINES{:}, hostDefines{:}, ...
        plugins(p).defines{:}, sources{:});
    helpFile = fullfile(toolboxDir, 'plugin_help', [current '.m']);
    if exist(helpFile, 'file')
      copyfile(helpFile, outdir);
    end
  end
catch err
  fprintf(2, 'compile: building %s failed:\n%s\n', current, err.message);
  fprintf(2, ['See "Building inside Octave or MATLAB" in %s for what the ' ...
              'build needs.\n'], fullfile(rootDir, 'README.md'));
  rethrow(err);
end
fprintf('The plug-ins are in %s; topicseg_setup puts them on the path\n', ...
        outdir);
end

% Output options differ between hosts; everything else is shared.
function flags = hostFlags(onOctave, outdir, name, cxxflags, config)
if onOctave
  flags = {'-o', fullfile(outdir, [name '.mex'])};
else
  flags = {'-largeArrayDims', ...
           ['CXXFLAGS=$CXXFLAGS ' strjoin(cxxflags, ' ')], ...
           ['CXXOPTIMFLAGS=' strjoin(config.ZEL_OPTIMISE_FLAGS, ' ')], ...
           '-outdir', outdir, '-output', name};
end
end

% plugins.mk: each "NAME = words" line as the field NAME, a cell array of
% its words.
function config = readBuildConfig(file)
text = fileread(file);
lines = regexp(text, '^([A-Za-z_]+) *= *([^\n]*?) *$', 'tokens', ...
               'lineanchors');
config = struct();
for i = 1:numel(lines)
  config.(lines{i}{1}) = regexp(lines{i}{2}, '\S+', 'match');
end
end

% Every plug-in's sources, relative to the repository root, and the
% definitions of the core it holds and of the body its entry file runs.
function plugins = pluginTable(config)
plugins = struct('name', {}, 'sources', {}, 'defines', {});
for p = 1:numel(config.ZEL_PLUGINS)
  name = config.ZEL_PLUGINS{p};
  sources = [config.([name '_SOURCES']), config.ZEL_HOST_SOURCES];
  entry = {['-DZEL_PLUGIN_BODY=' config.([name '_BODY']){1}], ...
           ['-DZEL_PLUGIN_LOG=' config.([name '_LOG']){1}]};
  defines = {};
  switch config.([name '_CORE']){1}
    case 'none'
      sources = [sources, config.ZEL_TOOL_SOURCES];
    case 'lda'
      sources = [sources, config.ZEL_CORE_SOURCES];
      defines = config.ZEL_LDA_DEFINES;
    otherwise
      sources = [sources, config.ZEL_CORE_SOURCES];
  end
  plugins(end + 1) = struct('name', name, 'sources', {sources}, ...
                            'defines', {[entry, defines]}); %#ok<AGROW>
end
end

function chosen = selectPlugins(plugins, names)
if ischar(names)
  names = {names};
end
known = {plugins.name};
for n = 1:numel(names)
  if ~any(strcmp(known, names{n}))
    error('compile: unknown plug-in %s (known: %s)', names{n}, ...
          strjoin(known, ', '));
  end
end
chosen = plugins(ismember(known, names));
end
