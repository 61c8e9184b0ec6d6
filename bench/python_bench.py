"""The Python package's speed: every layer and the merged image of a large generated document into numpy
arrays, in-process after import, against psd-tools' numpy() on the same file and against the C library
doing the same work (lamivex_python_bench_helper: fresh buffers, timed inside its own process), and once
more in the library's BGRA order (no swap). They run interleaved, round after round; medians and their
ratios are printed.

    /usr/bin/python3 bench/python_bench.py [--build build] [--size 6000x4000] [--rounds 5] [--raw]
        [--no-psd-tools]

Run from a checkout after building (the helper is a target of the build; psd-tools is Debian's).
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "python"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, os.pardir, "build"), help="the build directory")
    parser.add_argument("--size", default="6000x4000", help="WIDTHxHEIGHT of the document")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--raw", action="store_true", help="raw channels instead of run-length")
    parser.add_argument("--no-psd-tools", action="store_true", help="leave psd-tools out (it is slow)")
    args = parser.parse_args()
    width, height = (int(v) for v in args.size.split("x"))
    helper = os.path.join(args.build, "bin", "lamivex_python_bench_helper")
    os.environ.setdefault("LAMIVEX_LIBRARY", os.path.join(args.build, "lib", "liblamivex.so.1"))

    import lamivex
    import numpy as np
    from psd_tools import PSDImage

    def with_lamivex(path, order="RGBA"):
        start = time.perf_counter()
        with lamivex.open(path) as doc:
            arrays = [doc.merged(order=order).array] + [layer.pixels(order=order).array for layer in doc.layers]
        seconds = time.perf_counter() - start
        return seconds, sum(a.nbytes for a in arrays)

    def with_c(path):
        return float(subprocess.run([helper, "decode", path], check=True, capture_output=True, text=True).stdout)

    def with_psd_tools(path):
        start = time.perf_counter()
        psd = PSDImage.open(path)
        arrays = [psd.numpy()] + [layer.numpy() for layer in psd]
        seconds = time.perf_counter() - start
        assert all(isinstance(a, np.ndarray) for a in arrays)
        return seconds

    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "bench.psd")
        subprocess.run([helper, "write", path, str(width), str(height), "raw" if args.raw else "rle"], check=True)
        print(f"{width} x {height}, 8 layers and a 4-channel merged image, {'raw' if args.raw else 'run-length'}, "
              f"file {os.path.getsize(path) / 1e6:.0f} MB; {args.rounds} interleaved rounds")
        times = {"lamivex (Python)": [], "C library": [], "lamivex, BGRA": [], "psd-tools": []}
        output = 0
        for _ in range(args.rounds):
            seconds, output = with_lamivex(path)
            times["lamivex (Python)"].append(seconds)
            times["C library"].append(with_c(path))
            times["lamivex, BGRA"].append(with_lamivex(path, "BGRA")[0])  # the library's order: no swap
            if not args.no_psd_tools:
                times["psd-tools"].append(with_psd_tools(path))
        print(f"output {output / 1e6:.0f} MB of RGBA arrays")
        medians = {}
        for name, values in times.items():
            if values:
                medians[name] = statistics.median(values)
                print(f"{name:17} median {medians[name]:.3f} s  (min {min(values):.3f}, max {max(values):.3f})")
        ours = medians["lamivex (Python)"]
        print(f"lamivex (Python) / C library: {ours / medians['C library']:.2f}x the time "
              f"({medians['lamivex, BGRA'] / medians['C library']:.2f}x without the blue-red swap)")
        if "psd-tools" in medians:
            print(f"psd-tools / lamivex (Python): {medians['psd-tools'] / ours:.1f}x faster")


if __name__ == "__main__":
    main()
