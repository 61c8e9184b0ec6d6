"""Two runs of lamivex extract into one folder: the first is stopped in the middle of a document (its
temporary file and first images in the folder); a second run into the same folders says the folder is
in use, exits 6, writes its other document, and touches nothing of the first's; the first, resumed,
finishes as if alone. Before, the second deleted the first's temporary files and the first failed with
"No such file or directory".

Usage: second_writer_test.py LAMIVEX WORKDIR
"""
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from file_change_test import document  # noqa: E402


def listing(folder):
    return {n: os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder)}


def main():
    lamivex, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for name, layers in (("big.psd", 40), ("small.psd", 2)):
        with open(os.path.join(work, name), "wb") as f:
            f.write(document(layers))
    big, small, out = (os.path.join(work, n) for n in ("big.psd", "small.psd", "out"))
    folder = os.path.join(out, "big")
    first = subprocess.Popen([lamivex, "extract", big, "-o", folder, "--jobs", "2"], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 60
    while not (os.path.isdir(folder) and any(n.endswith(".png") for n in os.listdir(folder))):
        assert first.poll() is None and time.monotonic() < deadline, "the first run wrote nothing"
        time.sleep(0.001)
    first.send_signal(signal.SIGSTOP)
    before = listing(folder)
    problems = []
    try:
        second = subprocess.run([lamivex, "extract", big, small, "-o", out, "--jobs", "2"], capture_output=True,
                                text=True, timeout=120)
        if second.returncode != 6:
            problems.append(f"the second run exited {second.returncode}, not 6: {second.stderr[-800:]!r}")
        busy = "another lamivex is writing into this folder: nothing in it was changed"
        if f"{folder}: {busy}" not in second.stderr:
            problems.append(f"the second run did not say the folder is in use: {second.stderr[-800:]!r}")
        if "2 documents: 1 done, 0 refused, 1 failed" not in second.stdout:
            problems.append(f"no summary of the second run: {second.stdout[-800:]!r}")
        if not os.path.isfile(os.path.join(out, "small", "manifest.json")):
            problems.append("the second run did not write its other document")
        if listing(folder) != before:
            problems.append(f"the second run changed the first's folder: {before} then {listing(folder)}")
    finally:
        first.send_signal(signal.SIGCONT)
    first.communicate(timeout=120)
    if first.returncode != 0:
        problems.append(f"the first run exited {first.returncode}")
    names = os.listdir(folder)
    if sum(n.endswith(".png") for n in names) != 41 or "manifest.json" not in names or any(".tmp-" in n for n in names):
        problems.append(f"the first run's folder is not complete: {sorted(names)}")
    # Once the first is over, the folder is anyone's again.
    again = subprocess.run([lamivex, "extract", big, "-o", folder, "--layers", "0"], capture_output=True, text=True)
    if again.returncode != 0:
        problems.append(f"after the first run ended, a run into its folder exited {again.returncode}: {again.stderr!r}")
    for p in problems:
        print("FAIL:", p)
    if problems:
        sys.exit(1)
    print("the second run left the busy folder alone (status 6) and wrote the rest; the first finished")


if __name__ == "__main__":
    main()
