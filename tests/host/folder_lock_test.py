"""Two lamivex extract runs into one folder at once: the first holds the folder's lock, the second says
so, exits 6 and changes nothing there (before, each removed the other's temporary files and one failed
with a misleading "No such file or directory"); the first, let go on, finishes whole. Then a run killed
outright (kill -9) in the middle leaves its lock's file, and the next run is not blocked by it.

Usage: folder_lock_test.py LAMIVEX WORKDIR
"""
import os
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from file_change_test import document  # noqa: E402
from stopped_run import stop_after_first_image  # noqa: E402

LOCK = ".lamivex-lock"


def start(lamivex, *args):
    return subprocess.Popen([lamivex, "extract", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def main():
    lamivex, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    big = os.path.join(work, "big.psd")
    with open(big, "wb") as f:
        f.write(document(40))
    out = os.path.join(work, "out")
    problems = []

    first = start(lamivex, big, "-o", out, "--jobs", "1")
    held = stop_after_first_image(first, out)
    if LOCK not in held:
        problems.append(f"the first run holds no lock's file: {held}")
    second = subprocess.run([lamivex, "extract", big, "-o", out], capture_output=True, text=True, timeout=60)
    if second.returncode != 6:
        problems.append(f"the second run exited {second.returncode}, not 6: {second.stderr!r}")
    if f"{out}: another extraction is writing into the folder" not in second.stderr:
        problems.append(f"the second run does not say why: {second.stderr!r}")
    after = sorted(os.listdir(out))
    if after != held:
        problems.append(f"the second run changed the folder: {held} before, {after} after")
    first.send_signal(signal.SIGCONT)
    stdout, stderr = first.communicate(timeout=120)
    names = sorted(os.listdir(out))
    if first.returncode != 0:
        problems.append(f"the first run exited {first.returncode}: {stderr!r}")
    if sum(n.endswith(".png") for n in names) != 41 or "manifest.json" not in names:
        problems.append(f"the first run did not finish its folder: {names}")
    if LOCK in names or any(".tmp-" in n for n in names):
        problems.append(f"the first run left its lock or a temporary file: {names}")

    # A run killed outright: its lock ends with it; the file stays and is taken over.
    out = os.path.join(work, "killed")
    killed = start(lamivex, big, "-o", out, "--jobs", "1")
    stop_after_first_image(killed, out)
    killed.kill()
    killed.communicate(timeout=60)
    if LOCK not in os.listdir(out):
        problems.append("the killed run left no lock's file: nothing was shown")
    again = subprocess.run([lamivex, "extract", big, "-o", out], capture_output=True, text=True, timeout=120)
    names = sorted(os.listdir(out))
    if again.returncode != 0:
        problems.append(f"the run after a killed one exited {again.returncode}: {again.stderr!r}")
    if LOCK in names or any(".tmp-" in n for n in names) or "manifest.json" not in names:
        problems.append(f"the run after a killed one left {names}")

    for p in problems:
        print("FAIL:", p)
    if problems:
        sys.exit(1)
    print("a second writer refused with 6, the folder untouched; the first finished; a killed run's lock blocked nothing")


if __name__ == "__main__":
    main()
