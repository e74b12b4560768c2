function compile(outdir, names)
%COMPILE  Build the topicseg plug-ins with the host's own mex command
%
%  compile
%  compile(OUTDIR)
%  compile(OUTDIR, NAMES)
%
%  Builds the six plug-ins from the C++ sources of this repository, from
%  inside GNU Octave (mex is mkoctfile --mex) or MATLAB, without CMake.
%  Every plug-in is compiled as C++17 with -O3 and -ffp-contract=off, the
%  flags of the CMake build, so both builds give the same results bit for
%  bit. Each plug-in's help text (toolbox/NAME.m) is copied beside its
%  binary, where help looks for it.
%
%  Inputs:
%    OUTDIR  folder for the binaries and their help texts; created when
%            missing. Default: the mex folder beside this file (toolbox/mex).
%    NAMES   cell array of plug-in names to build. Default: all six.
%
%  Afterwards, topicseg_setup(OUTDIR) (or addpath(OUTDIR)) puts them on the
%  path. The Boost headers must be installed (Debian: libboost-dev).
%
%  Example, from the repository root (inside toolbox/ the help texts there
%  would hide the plug-ins):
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
plugins = pluginTable(rootDir);
if nargin >= 2
  plugins = selectPlugins(plugins, names);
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
  setenv('CXXFLAGS', '-std=c++17 -O3 -ffp-contract=off -fno-fast-math');
  restoreFlags = onCleanup(@() setenv('CXXFLAGS', savedFlags));
end

current = '';
try
  for p = 1:numel(plugins)
    current = plugins(p).name;
    fprintf('Building %s\n', current);
    % A loaded plug-in cannot be replaced on disk while the host holds it.
    clear(current);
    flags = hostFlags(onOctave, outdir, current);
    sources = fullfile(rootDir, plugins(p).sources);
    mex(flags{:}, ['-I' rootDir], plugins(p).defines{:}, sources{:});
    helpFile = fullfile(toolboxDir, [current '.m']);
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
function flags = hostFlags(onOctave, outdir, name)
if onOctave
  flags = {'-o', fullfile(outdir, [name '.mex'])};
else
  flags = {'-largeArrayDims', ...
           'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -fno-fast-math', ...
           'CXXOPTIMFLAGS=-O3', '-outdir', outdir, '-output', name};
end
end

% The sources of every plug-in, relative to the repository root, as the
% top-level CMakeLists.txt lists them (ZEL_PLUGINS): an entry file each, and
% for the samplers the core, which is every other source of sampler/,
% distributions/ and gateways/.
function plugins = pluginTable(rootDir)
mexVersion = {'host/mex_version.cpp'};
entries = {'gateways/zel_sample_image.cpp', 'gateways/zel_sample_images.cpp', ...
           'gateways/zel_sample_images_shared.cpp', ...
           'gateways/zel_sample_images_lda.cpp'};
core = setdiff([sourcesIn(rootDir, 'sampler'), ...
                sourcesIn(rootDir, 'distributions'), ...
                sourcesIn(rootDir, 'gateways')], entries);
lda = {'-DZEL_VISUAL_WORDS_ONLY'};
plugins = struct('name', {}, 'sources', {}, 'defines', {});
plugins(end + 1) = plugin('zel_sample_image', [entries(1), mexVersion, core], {});
plugins(end + 1) = plugin('zel_sample_images', [entries(2), mexVersion, core], {});
plugins(end + 1) = plugin('zel_sample_images_shared', ...
                          [entries(3), mexVersion, core], {});
plugins(end + 1) = plugin('zel_sample_images_lda', ...
                          [entries(4), mexVersion, core], lda);
plugins(end + 1) = plugin('neighbour_affinity', ...
                          [{'tools/neighbour_affinity.cpp'}, mexVersion], {});
plugins(end + 1) = plugin('topic_word_counts', ...
                          [{'tools/topic_word_counts.cpp'}, mexVersion], {});
end

function files = sourcesIn(rootDir, folder)
listing = dir(fullfile(rootDir, folder, '*.cpp'));
files = strcat([folder '/'], {listing.name});
end

function entry = plugin(name, sources, defines)
entry = struct('name', name, 'sources', {sources}, 'defines', {defines});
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
