function topicseg_setup(mexdir)
%TOPICSEG_SETUP  Put the built topicseg plug-ins and the demo on the path
%
%  topicseg_setup
%  topicseg_setup(MEXDIR)
%
%  Adds the folder that holds the plug-ins and their help texts to the
%  path, and the demo folder beside this file when it exists. The plug-in
%  folder is added last, so it comes first on the path and shadows any
%  older build.
%
%  Inputs:
%    MEXDIR  folder of the built plug-ins, as compile or CMake left them.
%            Default: the mex folder beside this file (where compile
%            builds); a CMake build puts them in <build>/mex.
%
%  Example, from the repository root with toolbox/ on the path:
%    topicseg_setup                       % after compile
%    topicseg_setup('build/mex')          % after the CMake build
%
%  See also: compile.

toolboxDir = fileparts(mfilename('fullpath'));
if nargin < 1 || isempty(mexdir)
  mexdir = fullfile(toolboxDir, 'mex');
end
if ~exist(mexdir, 'dir')
  error('topicseg_setup: no plug-in folder %s: build it with compile first', ...
        mexdir);
end
% A relative folder would change meaning with the next cd.
if isempty(regexp(mexdir, '^([/\\~]|[A-Za-z]:)', 'once'))
  mexdir = fullfile(pwd, mexdir);
end
demoDir = fullfile(toolboxDir, 'demo');
if exist(demoDir, 'dir')
  addpath(demoDir);
end
addpath(mexdir);
end
