#!/usr/bin/env bash
# Words a search must find whole: indexes a fixed corpus of the TeX
# documentation with the real indexer (--bench-index), then, page by page,
# counts the words of six letters or more that pdftotext reads on the page
# (words of the alphabetic scripts)
# and how many of them stand whole in the text the index stored for it
# (body and running lines). Lists every page of at least ten such words
# where fewer than 80 % stand whole: a page whose prose was cut into pieces.
#
#   bench/long_words_whole.sh [MARLPDF] [CORPUS]
#
# MARLPDF defaults to build/marlpdf; CORPUS to bench/long_words_corpus.txt
# (paths relative to MARL_TEXLIVE_DOC, default .cache/texlive-doc, which
# scripts/setup fills). Needs pdftotext (poppler-utils).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
marlpdf="$(realpath "${1:-$repo/build/marlpdf}")"
corpus="$(realpath "${2:-$repo/bench/long_words_corpus.txt}")"
docs="${MARL_TEXLIVE_DOC:-${MARL_CACHE_DIR:-$repo/.cache}/texlive-doc}"
[ -x "$marlpdf" ] || { echo "no program at $marlpdf" >&2; exit 2; }
[ -d "$docs" ] || { echo "no TeX documentation at $docs (run scripts/setup)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pdfs" "$work/data" "$work/config"
missing=0
while read -r rel; do
  case "$rel" in '' | '#'*) continue ;; esac
  if [ -f "$docs/$rel" ]; then
    mkdir -p "$work/pdfs/$(dirname "$rel")"
    cp "$docs/$rel" "$work/pdfs/$rel"
  else
    missing=$((missing + 1))
  fi
done <"$corpus"
[ "$missing" -eq 0 ] || echo "$missing files of the corpus are missing" >&2

XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
  "$marlpdf" --bench-index "$work/pdfs" --db "$work/index.db" >"$work/bench.txt"

/usr/bin/python3 - "$work/index.db" "$work/pdfs" <<'PY'
import os, re, sqlite3, subprocess, sys, unicodedata

db, root = sys.argv[1], sys.argv[2]
LONG = re.compile(r"[^\W\d_]{6,}")
WORD = re.compile(r"[^\W\d_]+")
# Chinese, Japanese and Korean are written without spaces between words.
CJK = re.compile(r"[\u3040-\u30ff\u3400-\u9fff\uac00-\ud7af\uf900-\ufaff]")

def fold(s):
    return unicodedata.normalize("NFKC", s).casefold()

con = sqlite3.connect(db)
rows = con.execute(
    "SELECT f.display_path, m.page_num, p.body, p.chrome FROM pages_meta m "
    "JOIN files f ON f.id = m.file_id JOIN pages_fts p ON p.rowid = m.rowid")
stored = {}
for path, page, body, chrome in rows:
    stored[(os.path.relpath(path, root), page)] = set(WORD.findall(fold((body or "") + " " + (chrome or ""))))

pages = total_words = whole_words = 0
low = []
for rel in sorted({k[0] for k in stored}):
    out = subprocess.run(["pdftotext", "-q", "-enc", "UTF-8", os.path.join(root, rel), "-"],
                         capture_output=True, text=True).stdout
    for n, text in enumerate(out.split("\f"), start=1):
        if (rel, n) not in stored:
            continue
        # A word hyphenated at a line end is one word.
        text = re.sub(r"(\w)-\n\s*(\w)", r"\1\2", fold(text))
        words = [w for w in LONG.findall(text) if not CJK.search(w)]
        if len(words) < 10:
            continue
        whole = sum(1 for w in words if w in stored[(rel, n)])
        pages += 1
        total_words += len(words)
        whole_words += whole
        if whole < 0.8 * len(words):
            low.append((rel, n, whole, len(words)))

for rel, n, whole, count in low:
    print(f"{rel} p.{n}: {100 * whole / count:.0f} % ({whole}/{count})")
print(f"pages below 80 %: {len(low)} of {pages} text pages; "
      f"long words whole: {whole_words}/{total_words} ({100 * whole_words / max(total_words, 1):.1f} %)")
PY
