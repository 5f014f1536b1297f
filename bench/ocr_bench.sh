#!/bin/sh
# Our OCR against Tesseract 5 on the same 150 dpi A4 page images, both pinned
# to the same two cores. Needs tesseract-ocr installed and a build with
# benchmarks (build/bench/ocr_bench).
set -eu
build="${MARL_BUILD_DIR:-$(cd "$(dirname "$0")/.." && pwd)/build}"
cores="${OCR_BENCH_CORES:-0-1}"
exec taskset -c "$cores" "$build/bench/ocr_bench" "$@"
