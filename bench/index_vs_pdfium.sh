#!/usr/bin/env bash
# The text tier against its floor: `marlpdf --bench-index` (tier1: every page
# of every file searchable) and a bare PDFium pass (bench/pdfium_bare_pass:
# load each page, its text page and its text, one thread) over the same
# folder, in the same run, one after the other on the same cores, printing
# both times and their ratio.
#
#   bench/index_vs_pdfium.sh [BUILD_DIR] [PDF_DIR]
#
# Without PDF_DIR the corpus is 324 PDFs spread evenly over the sorted list of
# the TeX documentation that scripts/setup unpacks (several languages; the
# same files on every machine), hard-linked into a scratch folder.
# Settings (environment): CPUS (taskset list, default 0,1: the worker and the
# indexing thread of the main process each have a core, as on any desktop;
# the bare pass is one thread either way), RUNS (default 3),
# MARL_TEXLIVE_DOC (the documentation tree; default .cache/texlive-doc).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
cpus=${CPUS:-0,1}
runs=${RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

dir=${2:-}
if [ -z "$dir" ]; then
  docs=${MARL_TEXLIVE_DOC:-$here/../.cache/texlive-doc}
  [ -d "$docs" ] || { echo "no TeX documentation at $docs (run scripts/setup)" >&2; exit 2; }
  dir="$work/corpus"
  mkdir -p "$dir"
  (cd "$docs" && find . -type f -name '*.pdf' | LC_ALL=C sort) >"$work/all.txt"
  total=$(wc -l <"$work/all.txt")
  i=0
  while [ "$i" -lt 324 ]; do
    rel=$(sed -n "$((i * total / 324 + 1))p" "$work/all.txt")
    name=$(printf '%03d-%s' "$i" "$(basename "$rel")")
    ln "$docs/$rel" "$dir/$name" 2>/dev/null || cp "$docs/$rel" "$dir/$name"
    i=$((i + 1))
  done
fi

ratios=()
echo "folder: $dir ($(find "$dir" -name '*.pdf' | wc -l) PDFs), CPUs: $cpus, load: $(cut -d' ' -f1-3 /proc/loadavg)"
export MARLPDF_RESOURCE_DIR="${MARLPDF_RESOURCE_DIR:-$build}"
for run in $(seq 1 "$runs"); do
  bare=$(taskset -c "$cpus" "$build/bench/pdfium_bare_pass" "$dir")
  bare_s=$(echo "$bare" | sed -n 's/^seconds=\([0-9.]*\).*/\1/p')
  home="$work/home$run"
  mkdir -p "$home"
  ours=$(XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    taskset -c "$cpus" "$build/marlpdf" --bench-index "$dir" --db "$home/index.db")
  tier1=$(echo "$ours" | sed -n 's/^tier1=\([0-9.]*\)s$/\1/p')
  pages=$(echo "$ours" | sed -n 's/^files=[0-9]* pages=\([0-9]*\)$/\1/p')
  ratio=$(echo "$tier1 / $bare_s" | bc -l)
  ratios+=("$ratio")
  printf 'run %d: pdfium %.2f s (%s), tier1 %.2f s (%s pages), ratio %.2f, load %s\n' "$run" "$bare_s" \
    "$(echo "$bare" | head -1)" "$tier1" "$pages" "$ratio" "$(cut -d' ' -f1 /proc/loadavg)"
done
# The ratio's minimum and median over the runs (for an even count, the
# lower of the two middle ones).
sorted=$(printf '%s\n' "${ratios[@]}" | sort -g)
printf 'ratio min %.2f, median %.2f over %d runs\n' "$(echo "$sorted" | head -1)" \
  "$(echo "$sorted" | sed -n "$(( (${#ratios[@]} + 1) / 2 ))p")" "${#ratios[@]}"
