#!/usr/bin/env bash
# Times `lamivex extract` against ImageMagick's `convert doc.psd out-%d.png` on two 6000 x 4000
# documents of eight RGBA layers (run-length) and compares the PNG bytes each writes:
#   - the project's benchmark document (lamivex_bench_document: gradients, flat areas, a band of noise);
#   - a document written by ag-psd, a PSD writer that is not ours, with photographic-like content
#     (bench/agpsd_document.js; ag-psd is installed with npm into BUILD-DIR/bench-node, not the tree).
# For each, the runs of the two programs alternate, and the median times, their ratio and the total
# PNG bytes are printed. Exits 1 unless extract is at least 8 times faster and its files come to at
# most 1.05 times convert's bytes on both.
#
#   bench/extract_vs_imagemagick.sh [BUILD-DIR [RUNS [EXTRACT-OPTION...]]]   (default: build 3)
set -euo pipefail
source=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
shift $(($# < 2 ? $# : 2))
lamivex=$build/bin/lamivex
node_folder=$build/bench-node
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

if [ ! -d "$node_folder/node_modules/ag-psd" ]; then
    mkdir -p "$node_folder"
    (cd "$node_folder" && npm install --no-audit --no-fund --silent ag-psd@34.2.3 >/dev/null)
fi
"$build/bin/lamivex_bench_document" bench.psd
NODE_PATH=$node_folder/node_modules node "$source/agpsd_document.js" agpsd.psd
echo "$(nproc) cores, load average $(cut -d' ' -f1 /proc/loadavg)"

seconds() {  # seconds COMMAND...: runs it, prints how long it took
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

status=0
for doc in bench agpsd; do
    echo "== $doc.psd: $(stat -c %s $doc.psd) bytes"
    run_lamivex() { rm -rf lv && seconds "$lamivex" extract $doc.psd -o lv -q "$@" >>$doc.lamivex; }
    run_convert() { rm -rf im && mkdir im && seconds convert $doc.psd im/out-%d.png >>$doc.convert; }
    for ((i = 1; i <= runs; i++)); do
        # Alternate which goes first, so neither always meets a warmer or a busier machine.
        if ((i % 2)); then run_lamivex "$@"; run_convert; else run_convert; run_lamivex "$@"; fi
        echo "run $i: lamivex $(tail -1 $doc.lamivex | cut -c1-6) s, convert $(tail -1 $doc.convert | cut -c1-6) s"
    done
    awk -v lt="$(median <$doc.lamivex)" -v it="$(median <$doc.convert)" -v lb="$(cat lv/*.png | wc -c)" \
        -v ib="$(cat im/*.png | wc -c)" -v n="$(ls lv/*.png | wc -l)" -v m="$(ls im | wc -l)" 'BEGIN {
        printf "lamivex extract: median %.2f s, %d files, %d bytes\n", lt, n, lb
        printf "convert:         median %.2f s, %d files, %d bytes\n", it, m, ib
        printf "speed: lamivex %.2fx faster (at least 8 wanted); size: %.3fx convert'"'"'s (at most 1.05 wanted)\n",
            it / lt, lb / ib
        exit !(it / lt >= 8 && lb <= 1.05 * ib)
    }' || status=1
done
exit $status
