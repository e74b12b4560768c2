## Run by pkg install once the files are in place. Octave installs the
## plug-ins' binaries into the architecture folder and the rest of the
## package into the package folder, but it reads a plug-in's help only from
## a .m file beside its binary (and a .m of the same name elsewhere on the
## path would shadow the binary). So each help text moves next to its
## binary.
function post_install (desc)
  archdir = fullfile (desc.archprefix, ...
                      [__octave_config_info__("canonical_host_type"), "-", ...
                       __octave_config_info__("api_version")]);
  binaries = dir (fullfile (archdir, "*.mex"));
  if (isempty (binaries))
    error ("topicseg: no plug-in was installed into %s", archdir);
  endif
  for i = 1:numel (binaries)
    [~, name] = fileparts (binaries(i).name);
    help_file = fullfile (desc.dir, [name ".m"]);
    if (exist (help_file, "file"))
      [ok, msg] = movefile (help_file, archdir);
      if (! ok)
        error ("topicseg: cannot move the help of %s beside it: %s", name, msg);
      endif
    endif
  endfor
endfunction
