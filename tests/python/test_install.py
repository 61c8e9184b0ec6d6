"""The package installs as docs/installing.md says: with pip from python/ (offline, into a virtual
environment that sees Debian's numpy), which builds the program and the libraries and puts them inside
the package, and with cmake --install beside the libraries. Either way it imports with no environment
variable, and the `lamivex` command and `python -m lamivex` are the program."""
import os
import shutil
import subprocess
import sys

import pytest

SCRIPT = """
import sys, lamivex
import lamivex.compat  # the subpackage came with the package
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


def build_env(tmp_path):
    """For pip's builds of a copied checkout: where ccache is the compiler launcher, it takes paths below
    the tests' temporary folder as relative, so that the builds of the copies share its results."""
    return clean_env(CCACHE_BASEDIR=str(tmp_path.parent))


def copy_checkout(target):
    """The checkout's sources without its build folders, so pip's leftovers stay out of the checkout."""
    root = os.environ["LAMIVEX_SOURCE_DIR"]
    shutil.copytree(root, target, ignore=lambda folder, names: [
        name for name in names
        if name in (".git", "__pycache__") or name.endswith(".egg-info")
        or (name == "build" or name.startswith("build-")) and folder in (root, os.path.join(root, "python"))])


@pytest.fixture(scope="module")
def checkout(tmp_path_factory):
    """One copy of the checkout for pip's builds: the backend keeps its build folder (build-wheel/) inside,
    so the builds after the first compile nothing again."""
    source = tmp_path_factory.mktemp("source") / "checkout"
    copy_checkout(source)
    return source


def program_output(*args):
    run = subprocess.run([os.environ["LAMIVEX_CLI"], *args], capture_output=True, text=True)
    return run.returncode, run.stdout, run.stderr


def other_interpreters():
    """The python3 programs on PATH other than this one (pyenv's, say), each once."""
    seen, found = {os.path.realpath(sys.executable)}, []
    for folder in os.environ.get("PATH", "").split(os.pathsep):
        path = os.path.join(folder, "python3")
        real = os.path.realpath(path)
        if os.path.isfile(path) and os.access(path, os.X_OK) and real not in seen:
            # pyenv's shim names the interpreter it would run.
            resolved = subprocess.run([path, "-c", "import sys; print(sys.executable)"], capture_output=True,
                                      text=True).stdout.strip()
            if resolved and os.path.realpath(resolved) not in seen:
                seen.update({real, os.path.realpath(resolved)})
                found.append(resolved)
    return found


def test_pip_install(tmp_path, sample, checkout):
    venv = tmp_path / "env"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    # With build isolation, as pip does by default: the backend needs nothing from an index.
    pip = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-index", str(checkout / "python")],
                         capture_output=True, text=True, cwd=tmp_path, env=build_env(tmp_path))
    assert pip.returncode == 0, pip.stdout + pip.stderr
    # The installed package needs nothing of the checkout: it is moved away while the package runs.
    hidden = checkout.with_name("hidden")
    checkout.rename(hidden)
    try:
        check_installed_package(venv, tmp_path, sample)
    finally:
        hidden.rename(checkout)


def check_installed_package(venv, tmp_path, sample):
    run = subprocess.run([str(venv / "bin" / "python"), "-c", SCRIPT, sample], capture_output=True, text=True,
                         cwd=tmp_path, env=clean_env())
    assert run.returncode == 0, run.stderr
    library, rest = run.stdout.strip().split(" ", 1)
    package = subprocess.run([str(venv / "bin" / "python"), "-c", "import lamivex, os; print(os.path.dirname("
                              "lamivex.__file__))"], capture_output=True, text=True, cwd=tmp_path,
                             env=clean_env()).stdout.strip()
    assert package.startswith(str(venv)) and library == os.path.join(package, "lib", "liblamivexdoc.so.1")
    assert rest == EXPECTED
    # The program came with it: the environment's `lamivex` and `python -m lamivex` print what the
    # build's program prints, with its options and statuses.
    for args in (["info", sample, sample], ["info", "--json", sample], ["extract", "--frobnicate", sample],
                 ["--version"]):
        for command in ([str(venv / "bin" / "lamivex")], [str(venv / "bin" / "python"), "-m", "lamivex"]):
            run = subprocess.run(command + args, capture_output=True, text=True, cwd=tmp_path,
                                 env=clean_env("LAMIVEX_PROGRAM", PATH="/usr/bin:/bin"))
            assert (run.returncode, run.stdout, run.stderr) == program_output(*args), (command, args)
    # And it writes what the build's program writes.
    run = subprocess.run([str(venv / "bin" / "lamivex"), "extract", sample, "-o", str(tmp_path / "out"), "--masks"],
                         env=clean_env(), cwd=tmp_path)
    assert run.returncode == 0
    assert program_output("extract", sample, "-o", str(tmp_path / "reference"), "--masks")[0] == 0
    for name in os.listdir(tmp_path / "reference"):
        assert (tmp_path / "out" / name).read_bytes() == (tmp_path / "reference" / name).read_bytes(), name


@pytest.mark.parametrize("python", other_interpreters() or [None])
def test_pip_install_with_other_interpreters(python, tmp_path, sample, checkout):
    # Whichever python3 comes first on PATH builds the package: none needs setuptools or the wheel
    # package (pyenv's, without the latter, failed with "invalid command 'bdist_wheel'"). One without
    # numpy installs the rest: numpy is what pip would fetch from an index.
    if python is None:
        pytest.skip("no other python3 on PATH")
    venv = tmp_path / "env"
    subprocess.run([python, "-m", "venv", str(venv)], check=True, env=clean_env())
    pip = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-index", "--no-deps", str(checkout / "python")],
                         capture_output=True, text=True, cwd=tmp_path, env=build_env(tmp_path))
    assert pip.returncode == 0, pip.stdout + pip.stderr
    # The program came with it (the `lamivex` command imports the package, which needs numpy).
    [program] = (venv / "lib").glob("python3*/site-packages/lamivex/bin/lamivex")
    run = subprocess.run([str(program), "info", sample], capture_output=True, text=True, env=clean_env())
    assert (run.returncode, run.stdout, run.stderr) == program_output("info", sample)
    assert (venv / "bin" / "lamivex").is_file()


def test_cmake_install(tmp_path, sample):
    prefix = tmp_path / "prefix"
    install = subprocess.run(["cmake", "--install", os.environ["LAMIVEX_BINARY_DIR"], "--prefix", str(prefix)],
                             capture_output=True, text=True)
    assert install.returncode == 0, install.stderr
    package = prefix / "lib" / "python"
    assert (package / "lamivex" / "__main__.py").is_file()
    run = subprocess.run([sys.executable, "-c", SCRIPT, sample], capture_output=True, text=True, cwd=tmp_path,
                         env=clean_env(PYTHONPATH=str(package)))
    assert run.returncode == 0, run.stderr
    library, rest = run.stdout.strip().split(" ", 1)
    assert os.path.realpath(library) == os.path.realpath(prefix / "lib" / "liblamivexdoc.so.1") and rest == EXPECTED
