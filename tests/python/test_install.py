"""The package installs as the README says: with pip from python/ (offline, Debian's setuptools, into a
virtual environment that sees Debian's numpy), and with cmake --install beside the library, where it
finds the library on its own."""
import os
import shutil
import subprocess
import sys

SCRIPT = """
import sys, lamivex
with lamivex.open(sys.argv[1]) as doc:
    pixels, rect = doc.layers[3].pixels(crop="canvas")
print(lamivex.LIBRARY_PATH, pixels.shape, tuple(rect), lamivex.failure_text(308))
"""
EXPECTED = "(48, 52, 4) (108, 0, 160, 48) not an 8-bit document"


def clean_env(**extra):
    env = {key: value for key, value in os.environ.items() if key not in ("LAMIVEX_LIBRARY", "PYTHONPATH")}
    env.update(extra)
    return env


def test_pip_install(tmp_path, sample):
    # A copy, so pip's leftovers (build/, *.egg-info) stay out of the checkout.
    source = tmp_path / "python"
    shutil.copytree(os.path.join(os.environ["LAMIVEX_SOURCE_DIR"], "python"), source,
                    ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
    venv = tmp_path / "env"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    pip = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-index", "--no-build-isolation", str(source)],
                         capture_output=True, text=True, cwd=tmp_path)
    assert pip.returncode == 0, pip.stdout + pip.stderr
    # pip installs the package only; the library comes from $LAMIVEX_LIBRARY or the system's search.
    run = subprocess.run([str(venv / "bin" / "python"), "-c", SCRIPT, sample], capture_output=True, text=True,
                         cwd=tmp_path, env=clean_env(LAMIVEX_LIBRARY=os.environ["LAMIVEX_LIBRARY"]))
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == f"{os.environ['LAMIVEX_LIBRARY']} {EXPECTED}"
    assert str(venv) in subprocess.run([str(venv / "bin" / "python"), "-c", "import lamivex; print(lamivex.__file__)"],
                                       capture_output=True, text=True, cwd=tmp_path, env=clean_env(
                                           LAMIVEX_LIBRARY=os.environ["LAMIVEX_LIBRARY"])).stdout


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
    assert os.path.realpath(library) == os.path.realpath(prefix / "lib" / "liblamivex.so.1") and rest == EXPECTED
