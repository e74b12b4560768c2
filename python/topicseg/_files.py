"""Files the package writes where the caller names them.

A writer that opens the name it is given follows it into whatever is
there: it truncates a device, or pours its bytes into a pipe and reports
success with no file written. Here the file is written under a fresh name
beside its target and renamed over it, and only when the target is absent
or a regular file; a symbolic link is followed to its target, as opening
the name would, so that the link stays and its target is replaced. A write
that fails leaves the old file as it was.
"""

import errno
import os
import stat
import tempfile


def _umask():
    """The process's file creation mask. Asking os.umask sets it for every
    thread for a moment; Linux shows it in /proc/self/status instead."""
    try:
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("Umask:"):
                    return int(line.split()[1], 8)
    except OSError:
        pass
    mask = os.umask(0)
    os.umask(mask)
    return mask


def _target(path):
    """The file a write to `path` replaces (links followed), and its mode
    when it exists; refuses anything there but a regular file."""
    name = os.fsdecode(os.fspath(path))
    if not name or "\0" in name:
        raise ValueError(f"cannot write {name!r}: a file name must be non-empty "
                         "and hold no NUL character")
    target = os.path.realpath(name)
    try:
        status = os.stat(target)
    except FileNotFoundError:
        return target, None
    if stat.S_ISDIR(status.st_mode):
        raise IsADirectoryError(errno.EISDIR, f"cannot write {name!r}: it is a folder")
    if not stat.S_ISREG(status.st_mode):
        raise OSError(errno.EEXIST, f"cannot write {name!r}: it is not a regular "
                      "file (a device, a pipe or a socket), which a new file "
                      "would replace")
    return target, stat.S_IMODE(status.st_mode)


def replace_file(path, write):
    """Writes the file `path` names: write(name) writes it under a fresh
    name in the same folder (with the same extension, which writers that
    choose a format by the name read), which then replaces the target.
    Returns the name as given."""
    target, mode = _target(path)
    folder, base = os.path.split(target)
    extension = os.path.splitext(base)[1]
    try:
        descriptor, draft = tempfile.mkstemp(prefix=f".{base}.", suffix=extension,
                                             dir=folder)
    except OSError as error:
        raise type(error)(error.errno, f"cannot write {os.fsdecode(os.fspath(path))!r}: "
                          f"{error.strerror}") from None
    os.close(descriptor)
    try:
        write(draft)
        os.chmod(draft, mode if mode is not None else 0o666 & ~_umask())
        # Looked at again: something else may have been put there meanwhile.
        _target(path)
        os.replace(draft, target)
    except BaseException:
        try:
            os.unlink(draft)
        except FileNotFoundError:
            pass
        raise
    return path
