#!/usr/bin/env bash
# The index of real PDFs that gui_search_bench searches: text PDFs from
# Debian's documentation, taken in path order until PAGES pages, copied into
# BUILD_DIR/bench-data/real-pdfs (names flattened) and indexed by
# `marlpdf --bench-index` into BUILD_DIR/bench-data/real-pages.db. Does
# nothing when that database exists; delete it (and the folder) to make it
# again.
#
#   bench/real_index.sh BUILD_DIR [PDF_DIR] [PAGES]
#
#   PDF_DIR  where to look for PDFs (/usr/share/doc)
#   PAGES    about how many pages to take (13000)
#
# A PDF counts as text when its first three pages give more than 50 words
# (pdftotext); scans are left out, since their OCR would take most of the
# time and the benchmark searches text. With texlive-doc installed the
# selection is about 400 PDFs; indexing them takes a few minutes.
set -euo pipefail

build=$(cd "${1:?build folder}" && pwd)
dir=${2:-/usr/share/doc}
want=${3:-13000}
out="$build/bench-data"
db="$out/real-pages.db"
pdfs="$out/real-pdfs"

if [[ -f "$db" ]]; then
  echo "index present: $db"
  exit 0
fi
for tool in pdfinfo pdftotext; do
  command -v "$tool" >/dev/null || { echo "missing $tool (poppler-utils)" >&2; exit 1; }
done

rm -rf "$pdfs"
mkdir -p "$pdfs"
pages=0
files=0
while IFS= read -r -d '' f; do
  n=$(pdfinfo "$f" 2>/dev/null | awk '/^Pages:/ {print $2}')
  [[ -n "$n" && "$n" -gt 0 ]] || continue
  words=$(pdftotext -l 3 "$f" - 2>/dev/null | wc -w)
  ((words > 50)) || continue
  rel=${f#"$dir"/}
  cp "$f" "$pdfs/${rel//\//__}"
  pages=$((pages + n))
  files=$((files + 1))
  ((pages < want)) || break
done < <(find "$dir" -type f -name '*.pdf' -print0 | sort -z)
echo "selected $files PDFs, $pages pages"

"$build/marlpdf" --bench-index "$pdfs" --db "$db"
