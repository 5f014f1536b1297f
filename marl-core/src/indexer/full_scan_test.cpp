// Full scans and per-file extraction with the real worker and a real index.

#include "indexer/full_scan.h"

#include <gtest/gtest.h>

#include <fstream>

#include "db/embeddings.h"
#include "db/failed_files.h"
#include "indexer/extraction.h"
#include "indexer/indexer_test_support.h"

namespace marl_core::indexer {
namespace {

namespace fs = std::filesystem;
using testing::events_of;
using testing::IndexerHarness;
using testing::set_mtime;
using testing::write_doc;

// The scan tests write PDFs below a temporary root, run a scan with the real worker, then check
// the outcome on two sides: rows through SQL on the index, and events through drain. A test that
// scans twice drains in between where it looks at the second scan's events, or the first scan's
// would be counted too. The tests for pairing and deduplication work on plain vectors and need no
// index. file_id looks a row up by its path key and gives -1 when there is none, so that a missing
// row can be compared like any other value.
std::int64_t file_id(IndexerHarness& h, const fs::path& p) {
  return h.int_value("SELECT COALESCE((SELECT id FROM files WHERE path_key = '" +
                     paths::make_path_key(p).key + "'), -1)");
}

std::vector<std::string> indexed_names(IndexerHarness& h) {
  return h.strings("SELECT file_name FROM files ORDER BY file_name");
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, and the
// calling test goes on to its own checks.
void scan(IndexerHarness& h) {
  auto r = plan_and_scan(*h.ix);
  ASSERT_TRUE(r) << r.error();
}

TEST(FullScan, NoRootsMeansNoPlanAndNoEvent) {
  IndexerHarness h(false);
  h.set_roots({});
  auto plan = plan_full_scan(*h.ix);
  // The result has two layers: the outer one holds a value because nothing failed, the inner
  // optional is empty because no root is included.
  ASSERT_TRUE(plan);
  EXPECT_FALSE(*plan);
  EXPECT_TRUE(h.drain().empty());
}

TEST(FullScan, ExtractsNewFilesThenLeavesUnchangedOnesAlone) {
  IndexerHarness h;
  write_doc(h.root / "a.pdf", "alpha", 2);
  write_doc(h.root / "sub" / "b.pdf", "bravo");
  // Lies beside a.pdf but must not show up in the index: only the two PDFs are expected below.
  std::ofstream(h.root / "notes.txt") << "not a pdf";
  scan(h);
  EXPECT_EQ(indexed_names(h), (std::vector<std::string>{"a.pdf", "b.pdf"}));
  // Two pages from a.pdf and one from b.pdf.
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM pages_meta"), 3);
  // The minimum covers all rows at once, since a single row with a lower version would pull it
  // down.
  EXPECT_EQ(h.int_value("SELECT MIN(extract_version) FROM files"), kExtractVersion);
  auto first = h.drain();
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(std::holds_alternative<event::ScanStarted>(first.front()));
  // The event carries the number of files to extract, here 2.
  EXPECT_EQ(events_of<event::TextStageStarted>(first), (std::vector<event::TextStageStarted>{{2}}));

  scan(h);
  auto second = h.drain();
  EXPECT_TRUE(events_of<event::TextStageStarted>(second).empty()) << "nothing to extract";
  EXPECT_TRUE(events_of<event::IndexChanged>(second).empty());
}

// A folder listed in the settings in several spellings used to be walked
// once per spelling: each file indexed twice, each scanned page read twice.
TEST(FullScan, AFolderWrittenSeveralWaysIsWalkedOnce) {
  IndexerHarness h;
  const fs::path docs = h.root / "Documents";
  write_doc(docs / "a.pdf", "alpha");
  write_doc(docs / "d" / "b.pdf", "bravo");
  marl_testing::DocSpec scan_spec;
  // A page that is only an image has no text to extract, so the file ends up in the OCR queue,
  // which is counted at the end.
  scan_spec.pages = {marl_testing::image_page()};
  marl_testing::write_pdf(docs / "d" / "scan.pdf", scan_spec);
  // The first two entries name the same folder and the third lies inside it, so one walk covers
  // them all. The second is joined as text because operator/ would drop h.root before a right side
  // that starts with a separator.
  h.set_roots({docs, fs::path(h.root.native() + "//Documents/d/.."), docs / "d"});
  scan(h);
  EXPECT_EQ(h.strings("SELECT path_key FROM files ORDER BY path_key"),
            (std::vector<std::string>{(docs / "a.pdf").string(), (docs / "d" / "b.pdf").string(),
                                      (docs / "d" / "scan.pdf").string()}));
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM ocr_queue"), 1);
}

TEST(FullScan, RenamedFileKeepsItsRowAndEverythingOnIt) {
  IndexerHarness h;
  write_doc(h.root / "report.pdf", "alpha");
  scan(h);
  const std::int64_t id = file_id(h, h.root / "report.pdf");
  // Rules out -1, so that the comparison of ids after the rename cannot pass with both rows
  // missing.
  ASSERT_GT(id, 0);
  // Something only an earlier pass produced: an embedding of the page.
  h.exec(
      "INSERT INTO page_embeddings(page_rowid, model) SELECT rowid, 'mdbr-leaf-ir-q8' FROM "
      "pages_meta");
  h.drain();
  // A rename leaves size and modification time alone, and those two values are what a move is
  // recognised by.
  fs::rename(h.root / "report.pdf", h.root / "notes.pdf");
  scan(h);
  // The same id under the new key shows that the row was renamed, not deleted and inserted again.
  // What hangs on the row, such as the embedding, therefore survives.
  EXPECT_EQ(file_id(h, h.root / "notes.pdf"), id);
  EXPECT_EQ(file_id(h, h.root / "report.pdf"), -1);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM page_embeddings"), 1);
  auto events = h.drain();
  EXPECT_TRUE(events_of<event::TextStageStarted>(events).empty()) << "a moved file is not extracted again";
  EXPECT_EQ(events_of<event::IndexChanged>(events).size(), 1u);
}

TEST(FullScan, AmbiguousMovesAreNoMoves) {
  struct Case {
    const char* name;
    int vanished;  // rows whose files disappear, all with one size and time
    int fresh;     // new files with that size and time
  };
  const Case cases[] = {
      {"two vanished rows, one new file", 2, 1},
      {"one vanished row, two new files", 1, 2},
  };
  for (const auto& c : cases) {
    IndexerHarness h;
    for (int i = 0; i < c.vanished; ++i) {
      auto p = write_doc(h.root / ("old" + std::to_string(i) + ".pdf"), "same");
      // Files written one after the other could get different times; a fixed time leaves the match
      // truly ambiguous.
      set_mtime(p, 1600000000);
    }
    scan(h);
    for (int i = 0; i < c.vanished; ++i) fs::remove(h.root / ("old" + std::to_string(i) + ".pdf"));
    for (int i = 0; i < c.fresh; ++i) {
      auto p = write_doc(h.root / ("new" + std::to_string(i) + ".pdf"), "same");
      set_mtime(p, 1600000000);
    }
    h.drain();
    scan(h);
    // With no pair formed, the old rows are deleted and each new file is extracted. Two vanished
    // and one new leave 1 row, one vanished and two new leave 2, so the row count equals the
    // number of new files.
    EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files"), c.fresh) << c.name;
    EXPECT_EQ(events_of<event::TextStageStarted>(h.drain()), (std::vector<event::TextStageStarted>{
                                                                  {static_cast<std::uint64_t>(c.fresh)}}))
        << c.name;
  }
}

TEST(PairMovedFiles, Table) {
  // Takes size before time, while FileRowFacts is filled with time before size. The helper below
  // swaps them in the same way for FoundFile.
  auto vanished_row = [](const char* p, std::int64_t size, std::int64_t mtime) {
    return VanishedRow{paths::make_path_key(p),
                       db::FileRowFacts{1, mtime, size, 3, db::FileStatus::Indexed}};
  };
  auto found = [](const char* p, std::uint64_t size, std::int64_t mtime) {
    return FoundFile{paths::make_path_key(p), mtime, size, 0};
  };
  struct Case {
    const char* name;
    std::vector<VanishedRow> vanished;
    std::vector<FoundFile> found;
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  const std::vector<Case> cases = {
      {"one to one", {vanished_row("/a", 10, 5)}, {found("/b", 10, 5)}, {{"/a", "/b"}}},
      {"size differs", {vanished_row("/a", 10, 5)}, {found("/b", 11, 5)}, {}},
      {"time differs", {vanished_row("/a", 10, 5)}, {found("/b", 10, 6)}, {}},
      {"two rows one file", {vanished_row("/a", 10, 5), vanished_row("/c", 10, 5)}, {found("/b", 10, 5)}, {}},
      {"one row two files", {vanished_row("/a", 10, 5)}, {found("/b", 10, 5), found("/d", 10, 5)}, {}},
      {"two independent pairs",
       {vanished_row("/a", 10, 5), vanished_row("/c", 20, 5)},
       {found("/d", 20, 5), found("/b", 10, 5)},
       {{"/a", "/b"}, {"/c", "/d"}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& p : pair_moved_files(c.vanished, c.found)) got.emplace_back(p.from.key, p.to.key);
    // The comparison depends on order. In the last case the found files are listed in reverse, yet
    // the pair from /a must still come before the one from /c.
    EXPECT_EQ(got, c.pairs) << c.name;
  }
}

TEST(FullScan, RowsThatGoAndRowsThatStay) {
  IndexerHarness h;
  const fs::path other = h.tmp.path() / "usb";
  write_doc(h.root / "keep.pdf", "keep");
  write_doc(h.root / "deleted.pdf", "gone");
  write_doc(h.root / "private" / "secret.pdf", "secret");
  write_doc(other / "on-the-stick.pdf", "stick");
  h.set_roots({h.root, other});
  scan(h);
  ASSERT_EQ(indexed_names(h).size(), 4u);

  // The stick is unplugged (its mount point lists nothing), a file is
  // deleted, and a folder is excluded while its PDFs stay on disk.
  fs::remove_all(other);
  fs::create_directories(other);
  fs::remove(h.root / "deleted.pdf");
  h.set_roots({h.root, other}, {h.root / "private"});
  scan(h);
  // deleted.pdf goes because its file is gone, and secret.pdf goes because its folder is excluded
  // although the file is still there. The row of the stick stays, as an empty root does not prove
  // that its files were deleted.
  EXPECT_EQ(indexed_names(h), (std::vector<std::string>{"keep.pdf", "on-the-stick.pdf"}));

  // A root that vanished altogether keeps its rows as well.
  fs::remove_all(other);
  scan(h);
  EXPECT_EQ(indexed_names(h), (std::vector<std::string>{"keep.pdf", "on-the-stick.pdf"}));

  // Taking the root out of the settings removes its rows.
  h.set_roots({h.root}, {h.root / "private"});
  scan(h);
  EXPECT_EQ(indexed_names(h), (std::vector<std::string>{"keep.pdf"}));
}

TEST(FullScan, CancelledWhileWalkingChangesNothing) {
  IndexerHarness h;
  write_doc(h.root / "a.pdf", "alpha");
  auto plan = plan_full_scan(*h.ix);
  ASSERT_TRUE(plan && *plan);
  fs::remove(h.root / "a.pdf");
  h.ix->request_cancel();
  h.drain();
  // The cancel is already set when the run begins, so neither a row nor an event may come of it.
  // The drain just before drops whatever planning had sent.
  run_full_scan(std::move(**plan), *h.ix);
  EXPECT_TRUE(h.drain().empty());
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files"), 0);
}

TEST(DeleteRows, ChunksOf500EachInItsOwnTransaction) {
  IndexerHarness h(false);
  std::vector<paths::PathRecord> records;
  int commits = 0;
  h.writer->with([&](db::Connection& conn) {
    // 1001 is one more than two full chunks: 500, 500 and 1 make the three commits expected below.
    for (int i = 0; i < 1001; ++i) {
      paths::PathRecord rec = paths::make_path_key(h.root / ("f" + std::to_string(i) + ".pdf"));
      ASSERT_TRUE(db::record_failed_file(conn, rec, 1, 1, "x", false, false));
      records.push_back(rec);
    }
    ::sqlite3_commit_hook(
        conn.raw(),
        [](void* n) {
          ++*static_cast<int*>(n);
          // Zero lets the commit go through; any other value would make SQLite roll it back.
          return 0;
        },
        &commits);
  });
  EXPECT_EQ(delete_rows_in_chunks(*h.ix, records), 1001);
  // The hook holds a pointer to the local counter, so it is taken off before that goes out of
  // scope. It was installed after the inserts, which keeps their commits out of the count.
  h.writer->with([](db::Connection& conn) { ::sqlite3_commit_hook(conn.raw(), nullptr, nullptr); });
  EXPECT_EQ(commits, 3);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files"), 0);
}

TEST(DedupeFound, FirstOccurrenceStays) {
  std::vector<FoundFile> found = {{paths::make_path_key("/a"), 1, 1, 0},
                                  {paths::make_path_key("/b"), 2, 2, 0},
                                  {paths::make_path_key("/a"), 3, 3, 0}};
  dedupe_found(found);
  ASSERT_EQ(found.size(), 2u);
  // The time tells the two copies of /a apart: 1 belongs to the first, 3 to the later one.
  EXPECT_EQ(found[0].mtime_secs, 1);
  EXPECT_EQ(found[1].record.key, "/b");
}

}  // namespace
}  // namespace marl_core::indexer
