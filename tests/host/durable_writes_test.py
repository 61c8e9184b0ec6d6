"""The program's files survive a power cut: traced with strace, lamivex extract (two jobs, so the writes
come from several threads) and composite flush each file before the rename that gives it its name, and
the folder after it. Skipped where strace is missing or cannot trace.

Usage: durable_writes_test.py LAMIVEX WORKDIR
"""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tiny_psd  # noqa: E402

CALL = re.compile(r'^(?:\[pid +\d+\] |\d+ +)?(\w+)\((.*)\) += (-?\d+)')


def small_document():
    w, h = 12, 9
    layers = [tiny_psd.Layer((0, 0, w, h), b"one", [(c, tiny_psd.raw_channel(tiny_psd.ramp(w, h, c))) for c in (-1, 0, 1, 2)]),
              tiny_psd.Layer((2, 2, 8, 6), b"two", [(c, tiny_psd.raw_channel(tiny_psd.ramp(6, 4, c))) for c in (0, 1, 2)])]
    return tiny_psd.document(w, h, layers, [tiny_psd.ramp(w, h, k) for k in range(3)])


def traced(work, args):
    """The system calls of the run that open, flush and rename files, as (name, arguments, result), one
    list a thread (a file is created, flushed and renamed by one thread)."""
    folder = os.path.join(work, "trace")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    # LeakSanitizer cannot run under a tracer: a sanitized build's program is traced without it.
    options = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    run = subprocess.run(["strace", "-f", "-ff", "-qq", "-o", os.path.join(folder, "t"),
                          "-e", "trace=openat,fsync,fdatasync,rename,renameat,renameat2"] + args,
                         capture_output=True, text=True, timeout=120, env=dict(os.environ, ASAN_OPTIONS=options))
    assert run.returncode == 0, f"{args}: status {run.returncode}: {run.stderr[-1500:]}"
    threads = []
    for name in sorted(os.listdir(folder)):
        calls = []
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = CALL.match(line)
                if m:
                    calls.append((m.group(1), m.group(2), int(m.group(3))))
        threads.append(calls)
    return threads


def strings(arguments):
    return re.findall(r'"((?:[^"\\]|\\.)*)"', arguments)


def check(calls):
    """What is wrong with the order of flushes and renames; the number of files renamed into place."""
    problems, opened, flushed, renamed, pending_folders = [], {}, set(), 0, []
    for name, arguments, result in calls:
        if name == "openat" and result >= 0:
            opened[result] = strings(arguments)[0]
        elif name in ("fsync", "fdatasync") and result == 0:
            path = opened.get(int(arguments.split(",")[0]))
            flushed.add(path)
            pending_folders = [f for f in pending_folders if os.path.abspath(f) != os.path.abspath(path or "")]
        elif name.startswith("rename") and result == 0:
            source, target = strings(arguments)[:2]
            if ".tmp-" not in source:
                continue
            renamed += 1
            if source not in flushed:
                problems.append(f"{target} took its name before its bytes were flushed")
            pending_folders.append(os.path.dirname(target) or ".")
    if pending_folders:
        problems.append(f"folders not flushed after a rename: {sorted(set(pending_folders))}")
    return problems, renamed


def main():
    lamivex, work = sys.argv[1], sys.argv[2]
    if shutil.which("strace") is None or subprocess.run(["strace", "-o", os.devnull, "true"]).returncode != 0:
        print("strace is missing or cannot trace here: skipped")
        return
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    documents = []
    for name in ("a.psd", "b.psd"):
        documents.append(os.path.join(work, name))
        with open(documents[-1], "wb") as f:
            f.write(small_document())
    problems = []
    out = os.path.join(work, "out")
    for args in ([lamivex, "extract", *documents, "-o", out, "--jobs", "2", "--quiet"],
                 [lamivex, "composite", documents[0], "-o", os.path.join(out, "composite.png")]):
        found, renamed = [], 0
        for calls in traced(work, args):
            problems_of_thread, renamed_by_thread = check(calls)
            found += problems_of_thread
            renamed += renamed_by_thread
        # extract: two documents of a merged image, two layers and a manifest each; composite: one.
        expected = 8 if args[1] == "extract" else 1
        if renamed != expected:
            found.append(f"{renamed} files renamed into place, not {expected}")
        problems += [f"{args[1]}: {p}" for p in found]
    for p in problems:
        print("FAIL:", p)
    if problems:
        sys.exit(1)
    print("every file flushed before its rename, and its folder after")


if __name__ == "__main__":
    main()
