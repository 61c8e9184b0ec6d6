"""lamivex extract --timeout: a document that runs past its limit fails with that reason, without a
manifest, and the others are extracted; the summary is printed and no temporary file stays. The run is
stopped (SIGSTOP) once the long document's first image is written, for longer than the limit, so that
the document overruns whatever the machine's speed: the test asserts the outcome, not a time. Also the
argument's checks.

Usage: timeout_test.py LAMIVEX WORKDIR
"""
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from file_change_test import document  # noqa: E402
from stopped_run import stop_after_first_image  # noqa: E402

LIMIT = 2


def main():
    lamivex, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    paths = []
    for name, layers, size in (("a.psd", 2, 16), ("b.psd", 2, 16), ("big.psd", 40, 768)):
        paths.append(os.path.join(work, name))
        with open(paths[-1], "wb") as f:
            f.write(document(layers, size))
    out = os.path.join(work, "out")
    problems = []
    # One job: a.psd and b.psd are done before big.psd starts.
    run = subprocess.Popen([lamivex, "extract", *paths, "-o", out, "--jobs", "1", "--timeout", str(LIMIT)],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    big = os.path.join(out, "big")
    done = sum(n.endswith(".png") for n in stop_after_first_image(run, big))
    assert done < 41, f"{done} images of big.psd were already written: nothing is left to cut"
    time.sleep(LIMIT + 0.5)
    run.send_signal(signal.SIGCONT)
    stdout, stderr = run.communicate(timeout=120)
    if run.returncode != 4:
        problems.append(f"exit status {run.returncode}, not 4")
    reason = f"{paths[2]}: took longer than --timeout {LIMIT} s: "
    if reason not in stderr or "images written, no manifest (code 404)" not in stderr:
        problems.append(f"no reason for big.psd: {stderr[-1500:]!r}")
    if "3 documents: 2 done, 0 refused, 1 failed" not in stdout or f"  {paths[2]}: took longer" not in stdout:
        problems.append(f"no summary: {stdout[-1500:]!r}")
    for name in ("a", "b"):
        if not os.path.isfile(os.path.join(out, name, "manifest.json")):
            problems.append(f"{name}.psd was not extracted")
    if os.path.exists(os.path.join(big, "manifest.json")):
        problems.append("big.psd has a manifest")
    left = [os.path.join(d, n) for d, _, names in os.walk(out) for n in names if ".tmp-" in n or n == ".lamivex-lock"]
    if left:
        problems.append(f"files left: {left}")

    for bad in ("0", "-1", "1.2345", "x", "1.", "5000000"):
        result = subprocess.run([lamivex, "extract", paths[0], "-o", out, "--timeout", bad], capture_output=True,
                                text=True, timeout=60)
        if result.returncode != 2 or "--timeout takes seconds" not in result.stderr:
            problems.append(f"--timeout {bad}: status {result.returncode}, {result.stderr!r}")
    for p in problems:
        print("FAIL:", p)
    if problems:
        sys.exit(1)
    print(f"big.psd stopped after {done} images: failed with 404; a.psd and b.psd extracted; summary printed")


if __name__ == "__main__":
    main()
