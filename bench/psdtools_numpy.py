"""psd-tools' numpy() of every layer, timed for lamivex_depth_bench: opening the file and each layer's
pixels as an array. Prints "SECONDS" (or "-" when psd-tools fails).

    /usr/bin/python3 bench/psdtools_numpy.py FILE.psd
"""
import logging
import sys
import time
import warnings

from psd_tools import PSDImage

logging.getLogger("psd_tools").setLevel(logging.CRITICAL)

try:
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        start = time.perf_counter()
        for layer in PSDImage.open(sys.argv[1]):
            layer.numpy()
        print("%.6f" % (time.perf_counter() - start), flush=True)
except Exception:
    print("-", flush=True)
