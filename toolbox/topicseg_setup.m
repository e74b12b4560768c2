function topicseg_setup(mexdir)
%TOPICSEG_SETUP  Put the topicseg functions, the demo and the plug-ins on the path
%
%  topicseg_setup
%  topicseg_setup(MEXDIR)
%
%  Adds the folder of this file (the topicseg_* functions), the demo folder
%  beside it and the folder that holds the built plug-ins and their help
%  texts to the path, so that help and every function work from any
%  folder. The plug-in folder is added last, so it comes first on the path
%  and shadows any older build.
%
%  Inputs:
%    MEXDIR  folder of the built plug-ins, as compile or CMake left them.
%            Default: toolbox/mex beside this file when compile built
%            there, else build/mex of the repository (the CMake build).
%
%  Example, from the repository root:
%    addpath toolbox
%    topicseg_setup                       % after compile or the CMake build
%    topicseg_setup('build/mex')          % a given plug-in folder
%    help topicseg_segment
%
%  See also: compile, topicseg_segment.

toolboxDir = fileparts(mfilename('fullpath'));
if nargin < 1 || isempty(mexdir)
  mexdir = fullfile(toolboxDir, 'mex');
  if ~exist(mexdir, 'dir')
    mexdir = fullfile(fileparts(toolboxDir), 'build', 'mex');
  end
end
if ~exist(mexdir, 'dir')
  error(['topicseg_setup: no plug-in folder %s: build the plug-ins with ' ...
         'compile or CMake first'], mexdir);
end
% A relative folder would change meaning with the next cd.
if isempty(regexp(mexdir, '^([/\\~]|[A-Za-z]:)', 'once'))
  mexdir = fullfile(pwd, mexdir);
end
demoDir = fullfile(toolboxDir, 'demo');
if exist(demoDir, 'dir')
  addpath(demoDir);
end
addpath(toolboxDir);
addpath(mexdir);
end
