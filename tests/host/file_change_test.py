"""lamivex extract --jobs 2 over three documents, one of which another program cuts while the program
reads it (the program is stopped once that document's first image is written, the file is cut, and the
program goes on). That document fails with code 303 and its reason (its manifest says it is incomplete),
the other two are extracted, the summary is printed, and no temporary file stays. Before, the program died of SIGBUS with no summary and
left a temporary file.

A Windows lamivex.exe runs under Wine (its environment comes from the caller): there the cut, made by
a Linux program, takes the pages from under the program's views as a failing network share would.

Usage: file_change_test.py LAMIVEX WORKDIR
"""
import os
import shutil
import signal
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tiny_psd  # noqa: E402
from stopped_run import stop_after_first_image  # noqa: E402


def flat_channel(value, size):
    """A run-length plane of size x size of one value: every row the same."""
    row = tiny_psd.rle_row(bytes([value]) * size)
    return struct.pack(">H", 1) + struct.pack(">H", len(row)) * size + row * size


def document(layers, size=768):
    """Flat layers of size x size: little to store, a few milliseconds each to write."""
    records = [tiny_psd.Layer((0, 0, size, size), b"L%d" % i,
                              [(c, flat_channel((40 * c + 7 * i) % 256, size)) for c in (-1, 0, 1, 2)])
               for i in range(layers)]
    return tiny_psd.document(size, size, records, [tiny_psd.flat(size, size, k) for k in range(3)])


def main():
    lamivex, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for name, layers in (("big.psd", 40), ("a.psd", 2), ("b.psd", 2)):
        with open(os.path.join(work, name), "wb") as f:
            f.write(document(layers))
    big = os.path.join(work, "big.psd")
    size = os.path.getsize(big)
    out = os.path.join(work, "out")
    runner = ["wine"] if lamivex.endswith(".exe") else []
    run = subprocess.Popen([*runner, lamivex, "extract", big, os.path.join(work, "a.psd"), os.path.join(work, "b.psd"),
                            "-o", out, "--jobs", "2"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    written = os.path.join(out, "big")
    done = sum(n.endswith(".png") for n in stop_after_first_image(run, written))
    assert done < 41, f"{done} images of big.psd were already written: nothing is left to read"
    os.truncate(big, 600)
    run.send_signal(signal.SIGCONT)
    stdout, stderr = run.communicate(timeout=120)

    problems = []
    if run.returncode != 4:
        problems.append(f"exit status {run.returncode}, not 4 (some images failed)")
    changed = f"the file changed while it was read: big.psd was {size} bytes when opened and is 600 bytes now"
    if changed not in stderr or "(code 303)" not in stderr:
        problems.append(f"no reason for big.psd: {stderr[-1500:]!r}")
    if "3 documents: 2 done, 0 refused, 1 failed" not in stdout:
        problems.append(f"no summary: {stdout[-1500:]!r}")
    for name in ("a", "b"):
        if not os.path.isfile(os.path.join(out, name, "manifest.json")):
            problems.append(f"{name}.psd was not extracted")
    manifest = os.path.join(written, "manifest.json")
    if not os.path.isfile(manifest):
        problems.append("big.psd has no manifest")
    else:
        with open(manifest, encoding="utf-8") as f:
            if '"complete": false' not in f.read():
                problems.append("big.psd's manifest does not say it is incomplete")
    left = [os.path.join(d, n) for d, _, names in os.walk(out) for n in names if ".tmp-" in n]
    if left:
        problems.append(f"temporary files left: {left}")
    for p in problems:
        print("FAIL:", p)
    if problems:
        sys.exit(1)
    print(f"big.psd cut after {done} images: failed with 303; a.psd and b.psd extracted; summary printed")


if __name__ == "__main__":
    main()
