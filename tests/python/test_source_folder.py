"""Importing topicseg where its Python sources lie without the compiled
modules: the repository's python/ folder, which comes first on the module
path when Python runs there, ahead of the installed package."""

import importlib.machinery
import pathlib
import shutil
import subprocess
import sys

import pytest

SOURCES = pathlib.Path(__file__).resolve().parents[2] / "python"


def import_in(folder):
    """The outcome of `import topicseg` by a Python started in folder."""
    return subprocess.run([sys.executable, "-c", "import topicseg"], cwd=folder,
                          capture_output=True, text=True, timeout=60)


def test_the_checkouts_python_folder_says_the_package_is_not_built_there():
    result = import_in(SOURCES)
    assert result.returncode != 0
    last_line = result.stderr.strip().splitlines()[-1]
    assert last_line.startswith("ImportError: topicseg is not built or installed here: "
                                f"{SOURCES / 'topicseg'} holds its Python sources")
    assert "pip install --no-build-isolation ." in last_line
    assert f"run Python outside {SOURCES}" in last_line
    assert "circular import" not in result.stderr


@pytest.mark.parametrize("present, says_not_built", [
    ((), True),
    (("_core",), True),
    (("_core", "_core_lda"), False),
])
def test_only_missing_compiled_modules_count_as_not_built(tmp_path, present, says_not_built):
    # A compiled module that is there but cannot load keeps the loader's own
    # reason, which says more than "not built".
    shutil.copytree(SOURCES / "topicseg", tmp_path / "topicseg")
    suffix = importlib.machinery.EXTENSION_SUFFIXES[0]
    for name in present:
        (tmp_path / "topicseg" / f"{name}{suffix}").write_bytes(b"not a shared object")
    result = import_in(tmp_path)
    assert result.returncode != 0
    assert ("topicseg is not built or installed here" in result.stderr) == says_not_built
    assert "circular import" not in result.stderr
    if not says_not_built:
        last_line = result.stderr.strip().splitlines()[-1]
        assert last_line.startswith("ImportError: ") and f"_core{suffix}" in last_line
