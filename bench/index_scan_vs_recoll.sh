#!/usr/bin/env bash
# Full scan and text extraction of one folder of PDFs by the indexer and by
# recollindex (PDFs only), in the same run and on the same CPU set, and the
# rescan of an unchanged tree of 10,000 files.
#
#   bench/index_scan_vs_recoll.sh BUILD_DIR [PDF_DIR]   (CPUS=0-1 by default)
set -euo pipefail
source "$(dirname "$0")/recoll_index.sh"

build=${1:?build folder}
dir=${2:-/usr/share/doc}
cpus=${CPUS:-0-1}
bench="$build/bench/index_scan_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pdfs=$(find "$dir" -type f -iname '*.pdf' | wc -l)
echo "folder: $dir ($pdfs PDFs), CPUs: $cpus"

recoll_secs=$(recoll_index "$dir" "$work/recoll" "$cpus" "$work/recoll.log")

MARL_BENCH_PDF_DIR="$dir" taskset -c "$cpus" "$bench" --benchmark_filter=FullScan \
  --benchmark_out="$work/marl.json" --benchmark_out_format=json > "$work/marl.log" 2>&1
out=$(cat "$work/marl.json")
marl_secs=$(echo "$out" | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["seconds"])')
pages=$(echo "$out" | /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(int(b["pages"]), int(b["files"]), int(b["failed"]))')
read -r npages nfiles nfailed <<< "$pages"

printf 'recollindex: %.2f s, %.1f files/s\n' "$recoll_secs" "$(echo "$pdfs / $recoll_secs" | bc -l)"
printf 'marlpdf:     %.2f s, %.1f files/s, %.1f pages/s (%d indexed, %d failed, %d pages)\n' "$marl_secs" \
  "$(echo "($nfiles + $nfailed) / $marl_secs" | bc -l)" "$(echo "$npages / $marl_secs" | bc -l)" "$nfiles" "$nfailed" "$npages"
printf 'speed ratio (recoll time / marlpdf time): %.2f\n' "$(echo "$recoll_secs / $marl_secs" | bc -l)"

taskset -c "$cpus" "$bench" --benchmark_filter=Rescan
