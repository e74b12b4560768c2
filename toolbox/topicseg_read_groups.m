function groups = topicseg_read_groups (file)
  ## TOPICSEG_READ_GROUPS  Read a list of photo groups for topicseg_batch
  ##
  ##   GROUPS = topicseg_read_groups (FILE)
  ##
  ##   FILE is a text file with one group of photos per line: the file names
  ##   of the group's photos, separated by blanks (spaces or tabs). The
  ##   photos of a group are segmented together, in one topicseg_segment
  ##   call; different groups are independent. The format:
  ##     - A file name that holds blanks is written in double quotes, as
  ##       "my photos/beach 1.jpg"; there are no escapes, so a name cannot
  ##       hold a double quote.
  ##     - A relative file name is relative to the folder of FILE, so the
  ##       list means the same from any folder; "~" is not expanded.
  ##     - A line whose first non-blank character is # is a comment; blank
  ##       lines are skipped. (A # later on a line belongs to a name.)
  ##     - Lines may end in LF or CR LF; a leading UTF-8 byte-order mark is
  ##       ignored.
  ##   Nothing read from FILE is evaluated: each name is only ever opened
  ##   as a photo.
  ##
  ##   GROUPS is a 1-by-G cell array, group g (the g-th line that is neither
  ##   blank nor a comment) a 1-by-J cell array of its file names, with the
  ##   folder of FILE in front of the relative ones.
  ##
  ##   Example:
  ##     ## photos.txt holds the two lines
  ##     ##   # the cat alone, then the cup with the tulips
  ##     ##   chelsea.png
  ##     ##   coffee.png "tulips.png"
  ##     groups = topicseg_read_groups ("data/photos.txt");
  ##     groups{2}   % {"data/coffee.png", "data/tulips.png"}
  ##
  ##   See also: topicseg_batch, topicseg_gather.

  if (nargin != 1)
    print_usage ();
  endif
  if (! ischar (file) || ! isrow (file))
    error ("topicseg_read_groups: FILE must be the name of a list file");
  endif
  [fid, msg] = fopen (file, "r");
  if (fid < 0)
    error ("topicseg_read_groups: cannot read %s: %s", file, msg);
  endif
  text = fread (fid, Inf, "*char").';
  fclose (fid);
  if (strncmp (text, char ([239 187 191]), 3))
    text = text(4:end);
  endif
  folder = fileparts (file);
  lines = strsplit (text, "\n");
  groups = {};
  for n = 1:numel (lines)
    names = line_names (lines{n}, file, n);
    if (! isempty (names))
      groups{end+1} = cellfun (@(name) in_folder (folder, name), names,
                               "uniformoutput", false);
    endif
  endfor
  if (isempty (groups))
    error ("topicseg_read_groups: %s lists no photos", file);
  endif
endfunction

function names = line_names (line, file, n)
  names = {};
  if (isempty (regexp (line, '\S', "once")) || ! isempty (regexp (line, '^\s*#', "once")))
    return;
  endif
  name = '("[^"]*"|[^\s"]+)';
  if (isempty (regexp (line, ['^\s*' name '(\s+' name ')*\s*$'], "once")))
    if (mod (sum (line == '"'), 2) == 1)
      error ("topicseg_read_groups: %s line %d: a double quote is not closed",
             file, n);
    endif
    error (["topicseg_read_groups: %s line %d: names must be separated by " ...
            "blanks, and double quotes must enclose a whole name"], file, n);
  endif
  names = regexp (line, name, "match");
  quoted = strncmp (names, '"', 1);
  names(quoted) = cellfun (@(q) q(2:end-1), names(quoted), "uniformoutput", false);
  if (any (cellfun ("isempty", names)))
    error ("topicseg_read_groups: %s line %d: an empty name (\"\")", file, n);
  endif
endfunction

function name = in_folder (folder, name)
  if (! isempty (folder) && ! is_absolute_filename (name))
    name = fullfile (folder, name);
  endif
endfunction

%!function file = list_file (text)
%!  file = [tempname() ".txt"];
%!  fid = fopen (file, "w");
%!  fwrite (fid, text);
%!  fclose (fid);
%!endfunction

## Each line is a group; comments, blank lines and the line endings are
## skipped; quotes keep a name with blanks whole; relative names are taken
## from the list's folder, absolute ones as they are.
%!test
%! cases = {
%!   "a.png b.png\nc.png\n",                 {{"a.png", "b.png"}, {"c.png"}}
%!   "# head\n\n  a.png\t b.png  \n  # x\n",  {{"a.png", "b.png"}}
%!   "a.png\r\nb.png\r\n",                    {{"a.png"}, {"b.png"}}
%!   "\"my photos/x 1.png\" b.png",           {{"my photos/x 1.png", "b.png"}}
%!   "a#b.png #c.png",                        {{"a#b.png", "#c.png"}}
%!   [char([239 187 191]) "a.png"],           {{"a.png"}}
%!   "/abs/a.png rel/b.png",                  {{"/abs/a.png", "rel/b.png"}}
%! };
%! for i = 1:rows (cases)
%!   file = list_file (sprintf (cases{i, 1}));
%!   unwind_protect
%!     expected = cases{i, 2};
%!     for g = 1:numel (expected)
%!       relative = ! strncmp (expected{g}, "/", 1);
%!       expected{g}(relative) = strcat ([fileparts(file) "/"], expected{g}(relative));
%!     endfor
%!     assert (topicseg_read_groups (file), expected, cases{i, 1});
%!   unwind_protect_cleanup
%!     delete (file);
%!   end_unwind_protect
%! endfor

## A list in the current folder keeps its relative names as they are.
%!test
%! here = pwd ();
%! folder = tempname ();
%! mkdir (folder);
%! unwind_protect
%!   cd (folder);
%!   fid = fopen ("list.txt", "w");
%!   fputs (fid, "x.png sub/y.png\n");
%!   fclose (fid);
%!   assert (topicseg_read_groups ("list.txt"), {{"x.png", "sub/y.png"}});
%! unwind_protect_cleanup
%!   cd (here);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect

## Malformed lines are refused with their line number.
%!test
%! cases = {
%!   "a.png\n\"b c.png\n",   "line 2: a double quote is not closed"
%!   "a\"b c\".png",         "line 1: names must be separated by blanks"
%!   "\"a\"\"b\"",           "line 1: names must be separated by blanks"
%!   "# only\n\n",           "lists no photos"
%!   "a.png \"\"",           "line 1: an empty name"
%! };
%! for i = 1:rows (cases)
%!   file = list_file (sprintf (cases{i, 1}));
%!   unwind_protect
%!     fail ("topicseg_read_groups (file)", cases{i, 2});
%!   unwind_protect_cleanup
%!     delete (file);
%!   end_unwind_protect
%! endfor

%!error <Invalid call> topicseg_read_groups ()
%!error <FILE must be the name of a list file> topicseg_read_groups ({"a"})
%!error <cannot read .*nowhere.txt> topicseg_read_groups (fullfile (tempdir (), "nowhere.txt"))
