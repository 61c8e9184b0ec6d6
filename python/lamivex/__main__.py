"""python -m lamivex, and the `lamivex` command pip installs: the lamivex program itself, with the same
commands and options (`python -m lamivex info FILE.psd`, `lamivex extract ...`), run in place of this
process. The program is the one the package was installed with (lamivex/bin/lamivex in the wheel),
$LAMIVEX_PROGRAM when set, the one `cmake --install` put beside the package, or the build of the
checkout the package lies in."""
import os
import subprocess
import sys

_NAME = "lamivex.exe" if sys.platform == "win32" else "lamivex"


def program():
    """The path of the lamivex program, or None when there is none to run."""
    explicit = os.environ.get("LAMIVEX_PROGRAM")
    if explicit:
        return explicit
    here = os.path.dirname(os.path.abspath(__file__))
    candidates = [
        os.path.join(here, "bin", _NAME),  # the wheel
        os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(here))), "bin", _NAME),  # <prefix>/lib/python
        os.path.join(os.path.dirname(os.path.dirname(here)), "build", "bin", _NAME),  # a checkout's build
    ]
    return next((path for path in candidates if _runnable(path)), None)


def _runnable(path):
    return os.path.isfile(path) and os.access(path, os.X_OK)


def main(argv=None):
    arguments = sys.argv[1:] if argv is None else list(argv)
    path = program()
    if path is not None and not _runnable(path):
        print(f"lamivex: LAMIVEX_PROGRAM names {path}, which is not a program", file=sys.stderr)
        return 2
    if path is None:
        print("lamivex: the lamivex program is not installed with this package (set LAMIVEX_PROGRAM to its "
              "path)", file=sys.stderr)
        return 2
    sys.stdout.flush()
    sys.stderr.flush()
    if sys.platform == "win32":  # no exec there: the program's status is this one's
        return subprocess.call([path, *arguments])
    os.execv(path, [path, *arguments])


if __name__ == "__main__":
    sys.exit(main())
