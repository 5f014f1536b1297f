#!/usr/bin/env bash
# Search latency on one folder of real PDFs, side by side with recoll: the
# folder is indexed by marlpdf --bench-index and by recollindex (PDFs only),
# then the same ten queries run against both, pinned to the same CPU set, and
# the per-query medians and the overall medians (median of the per-query
# medians) are printed.
#
#   bench/search_vs_recoll.sh BUILD_DIR [PDF_DIR]
#
#   CPUS=0-1   CPU set for indexing and searching (as index_scan_vs_recoll.sh)
#   RUNS=21    timed runs per query on each side, after one untimed run
#   KEEP=DIR   keep both indexes in DIR and reuse them when present (only the
#              searches run again); without it everything lives in a
#              temporary folder
#
# Indexing /usr/share/doc (525 PDFs, 13,314 pages) took about 8 minutes for
# recollindex on two CPUs and 16 minutes for marlpdf on four, most of it OCR
# of scanned pages; KEEP saves that on later runs.
#
# Our side: BUILD_DIR/bench/search_real_bench, smart search with 50 hits and
# no meaning on a read-only connection, timed call by call in process.
# recoll's side: its Python module, in process on one connection: a new query
# object, execute() (recoll's query language, terms AND-ed, English stemming)
# and fetchmany(50); no abstracts are built. Python's call overhead is a few
# microseconds.
#
# Benchmark-only prerequisite, not part of the setup: recoll and its Python
# module for the system Python (apt-get install recoll python3-recoll).
set -euo pipefail
source "$(dirname "$0")/recoll_index.sh"

build=${1:?build folder}
dir=${2:-/usr/share/doc}
cpus=${CPUS:-0-1}
runs=${RUNS:-21}
py=/usr/bin/python3
bench="$build/bench/search_real_bench"

if [[ -n "${KEEP:-}" ]]; then
  work=$KEEP
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

"$py" -c 'from recoll import recoll' 2>/dev/null ||
  { echo "recoll's Python module is missing: apt-get install python3-recoll" >&2; exit 1; }
[[ -x "$bench" ]] || { echo "missing $bench (ninja -C $build search_real_bench)" >&2; exit 1; }

cat > "$work/queries.txt" <<'QUERIES'
package
font size
table of contents
bibliography style
error message
install
color
math mode
command line option
license
QUERIES

pdfs=$(find "$dir" -type f -iname '*.pdf' | wc -l)
echo "folder: $dir ($pdfs PDFs), CPUs: $cpus, $runs runs per query"

# recoll's index, PDFs only.
if [[ -z "${KEEP:-}" || ! -f "$work/recoll/done" ]]; then
  rm -rf "$work/recoll"
  printf 'recollindex: %.1f s\n' "$(recoll_index "$dir" "$work/recoll" "$cpus" "$work/recoll.log")"
  touch "$work/recoll/done"
fi

# Our index: the real indexer with its background passes, into a database file.
if [[ -z "${KEEP:-}" || ! -f "$work/marl/done" ]]; then
  start=$(date +%s.%N)
  taskset -c "$cpus" "$build/marlpdf" --bench-index "$dir" --db "$work/marl/index.db" \
    > "$work/marl-index.log" 2>&1
  printf 'marlpdf --bench-index: %.1f s\n' "$(echo "$(date +%s.%N) - $start" | bc -l)"
  touch "$work/marl/done"
fi

"$py" - "$work/marl/index.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True)
status = dict(db.execute("SELECT status, COUNT(*) FROM files GROUP BY status").fetchall())
pages = db.execute("SELECT COUNT(*) FROM pages_meta").fetchone()[0]
print(f"marlpdf index: {sum(status.values())} files ({', '.join(f'{k} {v}' for k, v in sorted(status.items()))}), {pages} pages")
PY

# Our searches.
MARL_BENCH_DB="$work/marl/index.db" MARL_BENCH_QUERIES="$work/queries.txt" MARL_BENCH_RUNS="$runs" \
  taskset -c "$cpus" "$bench" > "$work/marl-search.log" 2>&1 || true
grep -E '^(query_median_ms|query_error|overall_median_ms)' "$work/marl-search.log" > "$work/marl.txt" || true

# recoll's searches, in process.
taskset -c "$cpus" "$py" - "$work/recoll" "$work/queries.txt" "$runs" > "$work/recoll.txt" <<'PY'
import statistics, sys, time
from recoll import recoll

confdir, queries_path, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
db = recoll.connect(confdir=confdir)
q = db.query()
print(f"recoll_docs {q.execute('mime:application/pdf', stemming=0)}")
queries = [line.strip() for line in open(queries_path) if line.strip()]

def search(text):
    q = db.query()
    matches = q.execute(text, stemming=1, stemlang="english")
    docs = q.fetchmany(50)
    return matches, len(docs)

medians = []
for text in queries:
    search(text)  # untimed, as on our side
    ms = []
    for _ in range(runs):
        start = time.perf_counter()
        matches, fetched = search(text)
        ms.append((time.perf_counter() - start) * 1000)
    medians.append(statistics.median(ms))
    print(f"query_median_ms {medians[-1]:.3f} hits={fetched} matches={matches} {text}")
print(f"overall_median_ms {statistics.median(medians):.3f}")
PY

"$py" - "$work/marl.txt" "$work/recoll.txt" "$work/queries.txt" <<'PY'
import re, sys
def read(path):
    per, overall, extra = {}, None, {}
    for line in open(path):
        m = re.match(r"query_median_ms (\S+) hits=(\d+)(?: matches=(\d+))? (.*)$", line.rstrip("\n"))
        if m:
            per[m.group(4)] = (float(m.group(1)), int(m.group(2)), m.group(3))
            continue
        m = re.match(r"query_error (.*?): (.*)$", line.rstrip("\n"))
        if m:
            per[m.group(1)] = ("error: " + m.group(2), 0, None)
        elif line.startswith("overall_median_ms"):
            overall = float(line.split()[1])
        elif line.startswith("recoll_docs"):
            extra["docs"] = line.split()[1]
    return per, overall, extra
marl, marl_all, _ = read(sys.argv[1])
rcl, rcl_all, extra = read(sys.argv[2])
print(f"recoll index: {extra.get('docs', '?')} PDF documents (recoll indexes whole documents, not pages)")
print(f"{'query':<22} {'marlpdf ms':>11} {'hits':>5}   {'recoll ms':>10} {'docs':>5} {'matches':>8}")
for text in [l.strip() for l in open(sys.argv[3]) if l.strip()]:
    m = marl.get(text, ("missing", 0, None))
    r = rcl.get(text, ("missing", 0, None))
    mt = f"{m[0]:.2f}" if isinstance(m[0], float) else m[0]
    rt = f"{r[0]:.2f}" if isinstance(r[0], float) else r[0]
    print(f"{text:<22} {mt:>11} {m[1]:>5}   {rt:>10} {r[1]:>5} {r[2] or '':>8}")
fmt = lambda v: f"{v:.2f} ms" if v is not None else "n/a"
print(f"median of per-query medians: marlpdf {fmt(marl_all)}, recoll {fmt(rcl_all)}")
if marl_all and rcl_all:
    print(f"ratio (marlpdf / recoll): {marl_all / rcl_all:.2f}")
PY
if grep -q '^query_error' "$work/marl.txt" || ! grep -q '^overall' "$work/marl.txt"; then
  echo "marlpdf search failed; see the log:" >&2
  tail -20 "$work/marl-search.log" >&2
fi
