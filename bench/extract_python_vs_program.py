"""lamivex.batch.extract against `lamivex extract`, serially, on the same documents: both write through
the output library's LamivexOut_Extract, so what this measures is what each front-end adds around it
(Python: opening through ctypes, the layer objects, the Result of each document; the program: its
start, the folder walk, its writer thread). The documents are copies of the corpus documents in turn
and, with --large, the benchmark document of bench/extract_vs_imagemagick.sh at 3000 x 2000. Rounds
interleave the two (each round starts with the other), then the medians of the time per document and
their ratio; the script checks the folders are the same, byte for byte, and exits 1 when Python takes
more than 1.05 times the program's time.

    /usr/bin/python3 bench/extract_python_vs_program.py [--build build] [--corpus DIR] [--documents 200]
                                                        [--rounds 5] [--large]
"""
import argparse
import filecmp
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "python"))
sys.path.insert(0, HERE)
from corpus_copies import copy_in_turn  # noqa: E402


def same_trees(a, b):
    comparison = filecmp.dircmp(a, b)
    if comparison.left_only or comparison.right_only or comparison.diff_files or comparison.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, comparison.common_files, shallow=False)
    return not mismatch and not errors and all(same_trees(os.path.join(a, d), os.path.join(b, d))
                                               for d in comparison.common_dirs)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, os.pardir, "build"), help="the build directory")
    parser.add_argument("--corpus", default=os.environ.get("LAMIVEX_CORPUS"), help="a directory of PSD files")
    parser.add_argument("--documents", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--large", action="store_true", help="also the 3000 x 2000 benchmark document")
    args = parser.parse_args()
    if not args.corpus or not os.path.isdir(args.corpus):
        parser.error("give --corpus or set LAMIVEX_CORPUS")
    build = os.path.abspath(args.build)
    os.environ.setdefault("LAMIVEX_LIBRARY", os.path.join(build, "lib", "liblamivexdoc.so.1"))
    from lamivex import batch

    program = os.path.join(build, "bin", "lamivex")
    work = tempfile.mkdtemp(prefix="lamivex-python-vs-program-")
    try:
        sources = sorted(glob.glob(os.path.join(args.corpus, "*.psd")))
        paths, size = copy_in_turn(sources, os.path.join(work, "documents"), args.documents)
        if args.large:
            large = os.path.join(work, "documents", "large.psd")
            subprocess.run([os.path.join(build, "bin", "lamivex_bench_document"), large, "3000", "2000"], check=True,
                           stdout=subprocess.DEVNULL)
            paths.append(large)
            size += os.path.getsize(large)
        print(f"{len(paths)} documents, {size / 1e6:.1f} MB, {args.rounds} rounds, {os.cpu_count()} cores, "
              f"load average {os.getloadavg()[0]:.2f}")

        def python_run(out):
            batch.extract(paths, out, jobs=1)

        def program_run(out):
            subprocess.run([program, "extract", "-q", "--jobs", "1", "-o", out, *paths], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)

        runs = {"lamivex.batch.extract(jobs=1)": python_run, "lamivex extract --jobs 1": program_run}
        times = {name: [] for name in runs}
        for round_ in range(args.rounds):
            order = list(runs) if round_ % 2 == 0 else list(reversed(runs))
            for name in order:
                out = os.path.join(work, "out-" + ("python" if "batch" in name else "program"))
                shutil.rmtree(out, ignore_errors=True)
                started = time.perf_counter()
                runs[name](out)
                times[name].append(time.perf_counter() - started)
        same = same_trees(os.path.join(work, "out-python"), os.path.join(work, "out-program"))
        medians = {name: statistics.median(values) for name, values in times.items()}
        for name, median in medians.items():
            print(f"{name:32} median {median:7.3f} s, {1000 * median / len(paths):7.3f} ms a document")
        ratio = medians["lamivex.batch.extract(jobs=1)"] / medians["lamivex extract --jobs 1"]
        print(f"Python / program: {ratio:.3f}x (at most 1.05 wanted); folders the same byte for byte: {same}; "
              f"load average after {os.getloadavg()[0]:.2f}")
        return 0 if ratio <= 1.05 and same else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
