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

%!test
%! ## After the set-up, from any folder, help reaches every function, the
%! ## demo and the plug-ins.
%! toolboxDir = fileparts (which ("topicseg_setup"));
%! mexdir = fileparts (which ("zel_sample_image"));
%! saved = path ();
%! here = pwd ();
%! unwind_protect
%!   cd (tempdir ());
%!   topicseg_setup (mexdir);
%!   assert (which ("segmentation_demo"), fullfile (toolboxDir, "demo", "segmentation_demo.m"));
%!   assert (which ("topicseg_segment"), fullfile (toolboxDir, "topicseg_segment.m"));
%!   assert (which ("zel_sample_image"), fullfile (mexdir, "zel_sample_image.mex"));
%!   for name = {"segmentation_demo", "topicseg_segment", "zel_sample_image"}
%!     assert (! isempty (strfind (lower (evalc (["help " name{1}])), [name{1} " "])), name{1});
%!   endfor
%! unwind_protect_cleanup
%!   cd (here);
%!   path (saved);
%! end_unwind_protect

## Without a folder it takes the one compile builds, else the CMake build's.
%!test
%! toolboxDir = fileparts (which ("topicseg_setup"));
%! expected = fullfile (toolboxDir, "mex");
%! if (! isfolder (expected))
%!   expected = fullfile (fileparts (toolboxDir), "build", "mex");
%! endif
%! saved = path ();
%! unwind_protect
%!   if (isfolder (expected))
%!     topicseg_setup ();
%!     entries = strsplit (path (), pathsep ());
%!     entries(strcmp (entries, ".")) = [];
%!     assert (entries{1}, expected);
%!   else
%!     fail ("topicseg_setup ()", "no plug-in folder");
%!   endif
%! unwind_protect_cleanup
%!   path (saved);
%! end_unwind_protect

%!error <no plug-in folder .*nowhere> topicseg_setup (fullfile (tempdir (), "nowhere"))
