#!/usr/bin/python3
"""Runs and scores the two readers of bench/ocr_real_scan.sh.

The work folder holds index.txt (id, kind, document, page), pages/ID.pgm
(the 150 dpi grey page), scans/ID.pdf (the same image as an image-only PDF)
and truth/ID.txt (pdftotext of the original page). This script runs
`marlpdf --bench-index` over scans/ and Tesseract over pages/, each pinned
to the same cores, and prints word recall and seconds per page (wall clock
and processor time of the reader and its children) for both.

Word recall: the truth's words of three or more letters (runs of letters,
compared without case, after NFKC so that typeset ligatures count as their
letters), counted with repetition; a truth word is found as often as the
reading holds the same whole word.
"""

import argparse
import collections
import ctypes
import os
import re
import resource
import sqlite3
import subprocess
import sys
import time
import unicodedata
from pathlib import Path

WORD = re.compile(r"[^\W\d_]+")


def words(text):
    text = unicodedata.normalize("NFKC", text)
    return collections.Counter(w.lower() for w in WORD.findall(text) if len(w) >= 3)


def found(truth, reading):
    return sum(min(n, reading[w]) for w, n in truth.items())


class Timed:
    """Wall and processor seconds of the child processes run inside."""

    def __enter__(self):
        self.wall = time.monotonic()
        self.cpu = self._children()
        return self

    def __exit__(self, *exc):
        self.wall = time.monotonic() - self.wall
        self.cpu = self._children() - self.cpu

    @staticmethod
    def _children():
        u = resource.getrusage(resource.RUSAGE_CHILDREN)
        return u.ru_utime + u.ru_stime


def become_subreaper():
    """Orphaned grandchildren (worker processes that outlive marlpdf's exit
    by a moment) become our children, so that their processor time is
    counted once we reap them."""
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_CHILD_SUBREAPER = 36
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("cannot count the workers' processor time", file=sys.stderr)


def reap_all():
    while True:
        try:
            os.waitpid(-1, 0)
        except ChildProcessError:
            return


def run_marlpdf(work, marlpdf, cores):
    become_subreaper()
    home = work / "home"
    env = dict(os.environ, HOME=str(home), XDG_DATA_HOME=str(home / "data"),
               XDG_CONFIG_HOME=str(home / "config"))
    with Timed() as t:
        out = subprocess.run(
            ["taskset", "-c", cores, marlpdf, "--bench-index", str(work / "scans"),
             "--db", str(work / "index.db")],
            env=env, check=True, capture_output=True, text=True).stdout
        reap_all()
    (work / "marlpdf.out").write_text(out)
    m = re.search(r"^ocr=([0-9.]+)s", out, re.M)
    ocr_wall = float(m.group(1)) if m else float("nan")
    return t, ocr_wall


def marl_readings(work):
    """Stored text of each scanned page, by id (the scan's file name)."""
    db = sqlite3.connect(f"file:{work / 'index.db'}?mode=ro", uri=True)
    rows = db.execute(
        "SELECT f.file_name, m.page_num, m.source, t.body FROM pages_meta m "
        "JOIN files f ON f.id = m.file_id JOIN pages_fts t ON t.rowid = m.rowid").fetchall()
    return {Path(name).stem: body or "" for name, page, source, body in rows
            if page == 1 and source == "ocr"}


def run_tesseract(work, ids, cores):
    # Passive waiting keeps Tesseract's OpenMP threads from spinning on cores
    # that other work holds; our own sessions do not spin either.
    env = dict(os.environ, OMP_WAIT_POLICY="PASSIVE")
    out = work / "tesseract"
    with Timed() as t:
        for pid in ids:
            subprocess.run(["taskset", "-c", cores, "tesseract", str(work / "pages" / f"{pid}.pgm"),
                            str(out / pid), "--dpi", "150", "-l", "eng", "quiet"],
                           env=env, check=True)
    return t


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("work", type=Path)
    ap.add_argument("--marlpdf", required=True)
    ap.add_argument("--cores", default="0-3")
    args = ap.parse_args()
    work = args.work.resolve()
    verbose = os.environ.get("OCR_BENCH_VERBOSE", "") not in ("", "0")

    pages = [line.split() for line in (work / "index.txt").read_text().splitlines() if line]
    ids = [p[0] for p in pages]
    print(f"our OCR: {args.marlpdf} --bench-index (cores {args.cores})", file=sys.stderr)
    marl_time, ocr_wall = run_marlpdf(work, args.marlpdf, args.cores)
    with_tesseract = os.environ.get("OCR_BENCH_TESSERACT", "1") != "0"
    if with_tesseract:
        print(f"Tesseract (cores {args.cores})", file=sys.stderr)
        tess_time = run_tesseract(work, ids, args.cores)

    marl = marl_readings(work)
    kinds = collections.OrderedDict()
    total = [0, 0, 0]
    for pid, kind, doc, page in pages:
        truth = words((work / "truth" / f"{pid}.txt").read_text(errors="replace"))
        ours = words(marl.get(pid, ""))
        tess = words((work / "tesseract" / f"{pid}.txt").read_text(errors="replace")
                     if with_tesseract else "")
        n, a, b = sum(truth.values()), found(truth, ours), found(truth, tess)
        k = kinds.setdefault(kind, [0, 0, 0, 0])
        for i, v in enumerate((n, a, b, 1)):
            k[i] += v
        for i, v in enumerate((n, a, b)):
            total[i] += v
        if verbose:
            pct = lambda x: 100.0 * x / max(n, 1)
            print(f"{pid} {kind:11} {doc}:{page}  words={n}  marl={pct(a):5.1f}%  "
                  f"tesseract={pct(b):5.1f}%")
            for who, reading in (("marl", ours), ("tess", tess)):
                missed = sorted((truth - reading).elements())
                if missed:
                    print(f"   {who} missed:", " ".join(missed[:80]))

    count = len(pages)
    pct = lambda x, n: 100.0 * x / max(n, 1)
    tess_pct = lambda x, n: f"{pct(x, n):9.1f}%" if with_tesseract else f"{'-':>10}"
    print(f"pages={count} truth_words={total[0]}")
    print(f"{'kind':12} {'pages':>5} {'words':>6} {'marl':>7} {'tesseract':>10}")
    for kind, (n, a, b, p) in kinds.items():
        print(f"{kind:12} {p:5} {n:6} {pct(a, n):6.1f}% {tess_pct(b, n)}")
    print(f"{'all':12} {count:5} {total[0]:6} {pct(total[1], total[0]):6.1f}% "
          f"{tess_pct(total[2], total[0])}")
    print(f"seconds per page   wall   cpu")
    print(f"marl (ocr pass)  {ocr_wall / count:6.2f}")
    print(f"marl (whole run) {marl_time.wall / count:6.2f} {marl_time.cpu / count:6.2f}")
    if with_tesseract:
        print(f"tesseract        {tess_time.wall / count:6.2f} {tess_time.cpu / count:6.2f}")
    unread = [pid for pid in ids if pid not in marl]
    if unread:
        print(f"pages without stored OCR text: {' '.join(unread)}", file=sys.stderr)


if __name__ == "__main__":
    main()
