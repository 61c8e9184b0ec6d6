"""pip install ./python: the package's own build backend (PEP 517), which needs nothing but the
standard library, CMake and a C++ compiler: no setuptools, no wheel package, nothing downloaded. So
`pip install ./python` works offline with any Python 3.8 or later, with or without build isolation,
whichever `python3` comes first on PATH.

It builds, from the checkout python/ lies in, the lamivex program and the libraries it and the package
load (the document library, the output library, the eight exports and the plug-in host's services),
and writes a wheel holding the package, the libraries in lamivex/lib/ and the program in
lamivex/bin/ (which finds the libraries through its run path, $ORIGIN/../lib); the `lamivex` command
of the environment runs that program (lamivex.__main__). The wheel is for this system only
(linux_x86_64 and the like): it uses the system's libdeflate, libpng and C++ runtime.
"""
import base64
import csv
import hashlib
import io
import os
import re
import shutil
import stat
import subprocess
import sys
import sysconfig
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)  # python/ is a folder of the checkout
NAME = "lamivex"
TARGETS = ["lamivex_cli", "lamivexdoc", "lamivexout", "lamivex"]


def _version():
    with open(os.path.join(HERE, "pyproject.toml"), encoding="utf-8") as project:
        return re.search(r'^version = "([^"]+)"', project.read(), re.M).group(1)


def _metadata():
    with open(os.path.join(HERE, "README.md"), encoding="utf-8") as readme:
        description = readme.read()
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {_version()}\n"
            "Summary: Layered PSD documents as numpy arrays, and the lamivex program, through the Lamivex libraries\n"
            "Requires-Python: >=3.8\nRequires-Dist: numpy\nDescription-Content-Type: text/markdown\n\n"
            + description)


def _tag():
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"py3-none-{platform}"


def _dist_info():
    return f"{NAME}-{_version()}.dist-info"


def _write_metadata(folder):
    info = os.path.join(folder, _dist_info())
    os.makedirs(info, exist_ok=True)
    files = {
        "METADATA": _metadata(),
        "WHEEL": f"Wheel-Version: 1.0\nGenerator: lamivex build_backend\nRoot-Is-Purelib: false\nTag: {_tag()}\n",
        "entry_points.txt": "[console_scripts]\nlamivex = lamivex.__main__:main\n",
    }
    for name, text in files.items():
        with open(os.path.join(info, name), "w", encoding="utf-8") as out:
            out.write(text)
    return os.path.basename(info)


def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    return _write_metadata(metadata_directory)


def _build(build):
    """Configures the checkout into build and builds the program and the libraries; returns the program's
    path and the libraries it loads from the build (by the names it asks for)."""
    if not os.path.isfile(os.path.join(SOURCE, "lamivex", "include", "lamivexout.h")):
        raise RuntimeError(f"{SOURCE} is not a Lamivex checkout: the package is built from python/ inside one")
    # The built files carry the run paths of an installation: the program finds the libraries in
    # ../lib, and each library the ones beside it.
    subprocess.run(["cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DLAMIVEX_BUILD_TESTS=OFF",
                    "-DCMAKE_BUILD_WITH_INSTALL_RPATH=ON", "-DCMAKE_INSTALL_RPATH=$ORIGIN"], check=True,
                   stdout=sys.stderr)
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
    subprocess.run(["cmake", "--build", build, "--target", *TARGETS, "--parallel", jobs], check=True,
                   stdout=sys.stderr)
    program = os.path.join(build, "bin", NAME)
    libraries = os.path.join(build, "lib")
    # The program's libraries that the build made, found as the loader finds them (the run path).
    listing = subprocess.run(["ldd", program], check=True, capture_output=True, text=True).stdout
    needed = {}
    for name, path in re.findall(r"^\s*(\S+) => (\S+)", listing, re.M):
        if os.path.dirname(os.path.realpath(path)) == os.path.realpath(libraries):
            needed[name] = os.path.realpath(path)
    if "liblamivexdoc.so.1" not in needed or "liblamivexout.so.1" not in needed:
        raise RuntimeError(f"the program does not load the built libraries: {listing}")
    return program, needed


def _record(archive, name, data, executable=False):
    entry = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
    entry.compress_type = zipfile.ZIP_DEFLATED
    # A regular file's type and mode, as installers read them to set the program's execute bits.
    entry.external_attr = (stat.S_IFREG | (0o755 if executable else 0o644)) << 16
    archive.writestr(entry, data)
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")
    return [name, f"sha256={digest}", str(len(data))]


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    build = os.path.join(SOURCE, "build-wheel")
    program, libraries = _build(build)
    wheel = f"{NAME}-{_version()}-{_tag()}.whl"
    records = []
    staging = os.path.join(build, "metadata")
    shutil.rmtree(staging, ignore_errors=True)
    info = _write_metadata(staging)
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel), "w") as archive:
        # The package's modules and those of its subpackages (lamivex.compat), in a fixed order.
        for folder, _, names in sorted(os.walk(os.path.join(HERE, NAME))):
            inside = os.path.relpath(folder, HERE).replace(os.sep, "/")
            for name in sorted(names):
                if name.endswith(".py"):
                    with open(os.path.join(folder, name), "rb") as f:
                        records.append(_record(archive, f"{inside}/{name}", f.read()))
        # One real file under each name the loader asks for (symbolic links would become copies).
        for soname, path in sorted(libraries.items()):
            with open(path, "rb") as f:
                records.append(_record(archive, f"{NAME}/lib/{soname}", f.read()))
        with open(program, "rb") as f:
            records.append(_record(archive, f"{NAME}/bin/{NAME}", f.read(), executable=True))
        for name in sorted(os.listdir(os.path.join(staging, info))):
            with open(os.path.join(staging, info, name), "rb") as f:
                records.append(_record(archive, f"{info}/{name}", f.read()))
        text = io.StringIO()
        csv.writer(text, lineterminator="\n").writerows(records + [[f"{info}/RECORD", "", ""]])
        _record(archive, f"{info}/RECORD", text.getvalue().encode("utf-8"))
    return wheel


def build_sdist(sdist_directory, config_settings=None):
    raise RuntimeError("the package is built from a checkout (pip install ./python); it has no source archive")
