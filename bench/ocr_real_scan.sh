#!/bin/sh
# Our OCR against Tesseract 5 on scans of real documents.
#
# Pages of Debian's TeX documentation (dense prose, two-column newsletters,
# documented code in small print, tables, an index, and the ladder-diagram
# manual whose Type 3 fonts carry no Unicode map) are rendered at 150 dpi in
# grey and wrapped as image-only PDFs, the way a scanner delivers them. Each
# page's pdftotext is its truth. Our side is the whole indexer
# (`marlpdf --bench-index` over the scans: extraction, the OCR queue, the
# stored page text); Tesseract reads the same page images. Both run pinned to
# the same cores, one after the other. Printed: word recall (the share of the
# truth's words of three or more letters that the OCR text holds as whole
# words) and seconds per page, per kind of page and in total.
#
#   bench/ocr_real_scan.sh            # the build in ./build
#   MARLPDF=/path/to/marlpdf bench/ocr_real_scan.sh
#
# Settings (environment): MARLPDF (the executable, with its resources beside
# it), OCR_BENCH_CORES (taskset list, default 0-3), OCR_BENCH_WORK (folder to
# keep the pages, truths and readings in; default a fresh temporary folder),
# OCR_BENCH_VERBOSE=1 (one line per page and each page's missed words),
# OCR_BENCH_TESSERACT=0 (our side only, e.g. to compare two builds; Tesseract
# need not be installed).
# OCR_BENCH_STAGES=1 (after the readers, bench/ocr_stages of the same build
# over the same scans on the same cores: where a page's time goes, stage by
# stage).
# bench/ocr_real_scan.py runs both readers and scores them.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
marlpdf="${MARLPDF:-$here/../build/marlpdf}"
cores="${OCR_BENCH_CORES:-0-3}"
# The TeX documentation scripts/setup unpacked, else the installed packages.
if [ -n "${MARL_TEXLIVE_DOC:-}" ]; then
  docs=$MARL_TEXLIVE_DOC
elif [ -d "$here/../.cache/texlive-doc" ]; then
  docs=$here/../.cache/texlive-doc
else
  docs=/usr/share/doc/texlive-doc
fi

missing=""
tools="pdftoppm:poppler-utils pdftotext:poppler-utils img2pdf:img2pdf taskset:util-linux"
tools="$tools /usr/bin/python3:python3"
[ "${OCR_BENCH_TESSERACT:-1}" = 0 ] || tools="$tools tesseract:tesseract-ocr"
for tool in $tools; do
  command -v "${tool%%:*}" >/dev/null 2>&1 || missing="$missing ${tool#*:}"
done
if [ "${OCR_BENCH_TESSERACT:-1}" != 0 ] && command -v tesseract >/dev/null 2>&1 && ! tesseract --list-langs 2>/dev/null | grep -qx eng; then
  missing="$missing tesseract-ocr-eng"
fi
for pkg in generic/pgf/pgfmanual.pdf:texlive-pictures-doc \
  latex/tikz-ladder/tikz-ladder-doc.pdf:texlive-pictures-doc \
  latex/base/source2e.pdf:texlive-latex-base-doc \
  latex/booktabs/booktabs.pdf:texlive-latex-recommended-doc; do
  [ -f "$docs/${pkg%%:*}" ] || missing="$missing ${pkg#*:}"
done
if [ -n "$missing" ]; then
  echo "missing benchmark tools or documents; install them with:" >&2
  echo "  apt-get install --no-install-recommends$(echo "$missing" | tr ' ' '\n' | sort -u | tr '\n' ' ')" >&2
  exit 2
fi
if [ ! -x "$marlpdf" ]; then
  echo "no marlpdf at $marlpdf (build first, or set MARLPDF)" >&2
  exit 2
fi

work="${OCR_BENCH_WORK:-}"
if [ -z "$work" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/ocr-real-scan.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/pages" "$work/truth" "$work/scans" "$work/tesseract" "$work/home"
rm -f "$work"/tesseract/*.txt "$work/index.tmp"

# kind, document under $docs, page number
cat >"$work/pages.txt" <<'EOF'
prose latex/base/usrguide.pdf 3
prose latex/base/clsguide.pdf 2
prose latex/memoir/memman.pdf 60
prose latex/beamer/beameruserguide.pdf 20
prose generic/pgf/pgfmanual.pdf 40
prose generic/pgf/pgfmanual.pdf 41
ladder latex/tikz-ladder/tikz-ladder-doc.pdf 1
ladder latex/tikz-ladder/tikz-ladder-doc.pdf 2
ladder latex/tikz-ladder/tikz-ladder-doc.pdf 3
ladder latex/tikz-ladder/tikz-ladder-doc.pdf 5
ladder latex/tikz-ladder/tikz-ladder-doc.pdf 6
two-column latex/base/ltnews35.pdf 2
two-column latex/base/ltnews35.pdf 3
two-column generic/pgf/pgfmanual.pdf 1300
code latex/base/source2e.pdf 300
code latex/base/source2e.pdf 500
code generic/pgf/pgfmanual.pdf 160
code latex/listings/listings.pdf 10
code latex/fancyvrb/fancyvrb-doc.pdf 5
table latex/booktabs/booktabs.pdf 4
table latex/booktabs/booktabs.pdf 8
table latex/base/fntguide.pdf 9
table latex/base/fntguide.pdf 29
table latex/tools/longtable.pdf 3
table latex/memoir/memman.pdf 150
small-print latex/base/source2e.pdf 1000
small-print latex/memoir/memman.pdf 600
small-print latex/beamer/beameruserguide.pdf 230
EOF

echo "making the scans in $work" >&2
n=0
while read -r kind doc page; do
  n=$((n + 1))
  id=$(printf '%02d' "$n")
  pdf="$docs/$doc"
  if [ ! -f "$pdf" ]; then
    echo "skipped (not installed): $doc" >&2
    continue
  fi
  # A kept work folder reuses the pages it already holds.
  if [ "$(cat "$work/pages/$id.src" 2>/dev/null)" != "$doc $page" ] || [ ! -f "$work/scans/$id.pdf" ]; then
    pdftoppm -r 150 -gray -singlefile -f "$page" -l "$page" "$pdf" "$work/pages/$id"
    pdftotext -f "$page" -l "$page" "$pdf" "$work/truth/$id.txt"
    img2pdf -s 150dpi "$work/pages/$id.pgm" -o "$work/scans/$id.pdf"
    echo "$doc $page" >"$work/pages/$id.src"
  fi
  printf '%s %s %s %s\n' "$id" "$kind" "$doc" "$page" >>"$work/index.tmp"
done <"$work/pages.txt"
mv "$work/index.tmp" "$work/index.txt"

/usr/bin/python3 "$here/ocr_real_scan.py" "$work" --marlpdf "$marlpdf" --cores "$cores"

if [ "${OCR_BENCH_STAGES:-0}" != 0 ]; then
  stages="$(dirname "$marlpdf")/bench/ocr_stages"
  if [ -x "$stages" ]; then
    MARLPDF_RESOURCE_DIR="${MARLPDF_RESOURCE_DIR:-$(dirname "$marlpdf")}" \
      taskset -c "$cores" "$stages" "$work/scans"
  else
    echo "no $stages (a build with benchmarks has it): no stage times" >&2
  fi
fi
