"""The package installs as docs/installing.md says: with pip from python/ (offline, Debian's setuptools, into a
virtual environment that sees Debian's numpy), which builds the document library and puts it inside the
package, and with cmake --install beside the library. Either way it imports with no environment
variable."""
import os
import shutil
import subprocess
import sys

SCRIPT = """
import sys, lamivex
with lamivex.open(sys.argv[1]) as doc:
    pixels = doc[3].numpy()
    print(lamivex.LIBRARY_PATH, pixels.shape, doc[2].name, len(doc))
"""
EXPECTED = "(80, 80, 4) Дерево 5"


def clean_env(*drop, **extra):
    env = {key: value for key, value in os.environ.items()
           if key not in ("LAMIVEX_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH") + drop}
    env.update(extra)
    return env


# pip builds a plain library, even in the sanitizer build: the sanitizer runtimes stay out of its
# compilers and its interpreter.
PLAIN = ("LD_PRELOAD", "ASAN_OPTIONS")


def copy_checkout(target):
    """The checkout's sources without its build folders, so pip's leftovers stay out of the checkout."""
    root = os.environ["LAMIVEX_SOURCE_DIR"]
    shutil.copytree(root, target, ignore=lambda folder, names: [
        name for name in names
        if name in (".git", "__pycache__") or name.endswith(".egg-info")
        or (name == "build" or name.startswith("build-")) and folder in (root, os.path.join(root, "python"))])


def test_pip_install(tmp_path, sample):
    source = tmp_path / "checkout"
    copy_checkout(source)
    venv = tmp_path / "env"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    pip = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-index", "--no-build-isolation",
                          str(source / "python")], capture_output=True, text=True, cwd=tmp_path, env=clean_env(*PLAIN))
    assert pip.returncode == 0, pip.stdout + pip.stderr
    shutil.rmtree(source)  # the installed package needs nothing of the checkout
    run = subprocess.run([str(venv / "bin" / "python"), "-c", SCRIPT, sample], capture_output=True, text=True,
                         cwd=tmp_path, env=clean_env(*PLAIN))
    assert run.returncode == 0, run.stderr
    library, rest = run.stdout.strip().split(" ", 1)
    package = subprocess.run([str(venv / "bin" / "python"), "-c", "import lamivex, os; print(os.path.dirname("
                              "lamivex.__file__))"], capture_output=True, text=True, cwd=tmp_path,
                             env=clean_env(*PLAIN)).stdout.strip()
    assert package.startswith(str(venv)) and library == os.path.join(package, "liblamivexdoc.so.1")
    assert rest == EXPECTED


def test_cmake_install(tmp_path, sample):
    prefix = tmp_path / "prefix"
    install = subprocess.run(["cmake", "--install", os.environ["LAMIVEX_BINARY_DIR"], "--prefix", str(prefix)],
                             capture_output=True, text=True)
    assert install.returncode == 0, install.stderr
    package = prefix / "lib" / "python"
    assert (package / "lamivex" / "result_texts.tsv").is_file()
    run = subprocess.run([sys.executable, "-c", SCRIPT, sample], capture_output=True, text=True, cwd=tmp_path,
                         env=clean_env(PYTHONPATH=str(package)))
    assert run.returncode == 0, run.stderr
    library, rest = run.stdout.strip().split(" ", 1)
    assert os.path.realpath(library) == os.path.realpath(prefix / "lib" / "liblamivexdoc.so.1") and rest == EXPECTED
