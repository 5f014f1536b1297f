// Per-file extraction, the failure ladder and the document facts pass, with
// the real worker and a real index.

#include "indexer/extraction.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <thread>

#include "indexer/full_scan.h"
#include "indexer/pass_test_support.h"
#include "testing/full_disk.h"
#include "testing/index_writes.h"
#include "testing/log_capture.h"
#include "testing/pdf_fixtures.h"
#include "testing/scan_fixtures.h"
#include "text/unicode.h"

namespace marl_core::indexer {
namespace {

namespace fs = std::filesystem;
using testing::events_of;
using testing::IndexerHarness;
using testing::write_doc;

FoundFile found(const fs::path& p, std::uint32_t priority = 0, std::int64_t mtime = 1700000000) {
  return FoundFile{paths::make_path_key(p), mtime,
                   static_cast<std::uint64_t>(fs::exists(p) ? fs::file_size(p) : 1), priority};
}

// The event kinds of a batch in order, IndexChanged as "*", others by their counts.
std::string shape(const std::vector<IndexerEvent>& events) {
  std::string out;
  for (const auto& e : events) {
    if (auto* s = std::get_if<event::TextStageStarted>(&e)) out += "S" + std::to_string(s->total) + " ";
    if (auto* f = std::get_if<event::TextStageFile>(&e)) out += std::to_string(f->done) + " ";
    if (std::holds_alternative<event::IndexChanged>(e)) out += "* ";
    if (auto* f = std::get_if<event::TextStageFinished>(&e)) out += "F" + std::to_string(f->total);
  }
  return out;
}

std::string expected_shape(int n, std::vector<int> changed_after, bool changed_at_end) {
  std::string out = "S" + std::to_string(n) + " ";
  for (int i = 1; i <= n; ++i) {
    out += std::to_string(i) + " ";
    if (std::count(changed_after.begin(), changed_after.end(), i)) out += "* ";
  }
  if (changed_at_end) out += "* ";
  return out + "F" + std::to_string(n);
}

TEST(IndexFileBatch, EventSequences) {
  struct Case {
    const char* name;
    int files;
    std::string expected;
  };
  const Case cases[] = {
      {"one file", 1, expected_shape(1, {}, true)},
      {"30 files: after the 25th and at the end", 30, expected_shape(30, {25}, true)},
      {"50 files: after the 25th and the 50th, none at the end", 50, expected_shape(50, {25, 50}, false)},
  };
  IndexerHarness h;
  const fs::path proto = write_doc(h.tmp.path() / "proto.pdf", "alpha");
  for (const auto& c : cases) {
    std::vector<FoundFile> files;
    const fs::path dir = h.root / c.name;
    fs::create_directories(dir);
    for (int i = 0; i < c.files; ++i) {
      fs::copy_file(proto, dir / ("f" + std::to_string(i) + ".pdf"));
      files.push_back(found(dir / ("f" + std::to_string(i) + ".pdf")));
    }
    h.drain();
    EXPECT_TRUE(index_file_batch(files, *h.ix)) << c.name;
    EXPECT_EQ(shape(h.drain()), c.expected) << c.name;
  }
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files WHERE status = 'indexed'"), 81);
}

TEST(IndexFileBatch, EmptyListSendsNothing) {
  IndexerHarness h(false);
  EXPECT_FALSE(index_file_batch({}, *h.ix));
  EXPECT_TRUE(h.drain().empty());
}

TEST(IndexFileBatch, PriorityThenNewestFirst) {
  IndexerHarness h;
  auto old_doc = write_doc(h.root / "Downloads" / "old.pdf", "a");
  auto newer = write_doc(h.root / "data" / "newer.pdf", "b");
  auto newest = write_doc(h.root / "data" / "newest.pdf", "c");
  std::vector<FoundFile> files = {found(newer, 0, 2000), found(old_doc, 10, 1000), found(newest, 0, 3000)};
  index_file_batch(files, *h.ix);
  std::vector<std::string> order;
  for (const auto& f : events_of<event::TextStageFile>(h.drain())) order.push_back(f.file_name);
  EXPECT_EQ(order, (std::vector<std::string>{"old.pdf", "newest.pdf", "newer.pdf"}));
}

TEST(IndexFileBatch, EncryptedAndBrokenFiles) {
  IndexerHarness h;
  auto plain = write_doc(h.tmp.path() / "plain.pdf", "alpha");
  auto locked = marl_testing::write_encrypted_pdf(plain, h.root / "locked.pdf");
  auto junk = marl_testing::write_not_a_pdf(h.root / "junk.pdf");
  index_file_batch({found(locked), found(junk)}, *h.ix);
  auto rows = h.strings("SELECT file_name || '|' || status || '|' || COALESCE(error_msg, '') || '|' || fail_count || "
                        "'|' || mtime_secs FROM files ORDER BY file_name");
  ASSERT_EQ(rows.size(), 2u);
  // The worker answers a password-protected file with an error reply that
  // says so: status encrypted, count unchanged, real time (never retried).
  EXPECT_TRUE(rows[1].starts_with("locked.pdf|encrypted|")) << rows[1];
  EXPECT_TRUE(rows[1].ends_with("|0|1700000000")) << rows[1];
  EXPECT_EQ(rows[0].substr(0, 15), "junk.pdf|error|");
  EXPECT_TRUE(rows[0].ends_with("|0|1700000000")) << rows[0] << ": a file that is not a PDF is not retried";
}

TEST(IndexFileBatch, TransientFailuresAreRetriedThreeTimes) {
  IndexerHarness h;
  const fs::path missing = h.root / "vanishing.pdf";  // the worker cannot read it: a transient failure
  const std::int64_t expected_mtime[] = {0, 0, 1700000000};
  for (int round = 0; round < 3; ++round) {
    index_file_batch({found(missing)}, *h.ix);
    EXPECT_EQ(h.int_value("SELECT fail_count FROM files"), round + 1);
    EXPECT_EQ(h.int_value("SELECT mtime_secs FROM files"), expected_mtime[round]) << "round " << round + 1;
  }
}

TEST(IndexFileBatch, FilesNoLongerWantedAreNotStored) {
  IndexerHarness h;
  auto outside = write_doc(h.tmp.path() / "elsewhere" / "a.pdf", "alpha");
  auto excluded = write_doc(h.root / "private" / "b.pdf", "bravo");
  h.set_roots({h.root}, {h.root / "private"});
  EXPECT_FALSE(index_file_batch({found(outside), found(excluded)}, *h.ix));
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files"), 0);
}

// The names of the files opened in one folder, in the order the kernel saw
// the opens.
class OpenedFiles {
 public:
  explicit OpenedFiles(const fs::path& dir) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(::inotify_add_watch(fd_, dir.c_str(), IN_OPEN), 0);
  }
  ~OpenedFiles() { ::close(fd_); }

  // Waits until `name` was opened (up to a limit, for a failing test only).
  bool wait_for(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!seen(name) && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) read_events();
    }
    return seen(name);
  }

  bool seen(const std::string& name) {
    read_events();
    return std::find(names_.begin(), names_.end(), name) != names_.end();
  }

  std::vector<std::string> names() {
    read_events();
    return names_;
  }

 private:
  void read_events() {
    alignas(inotify_event) char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(at);
        if (ev->len > 0 && (names_.empty() || names_.back() != ev->name)) names_.push_back(ev->name);
        at += sizeof(inotify_event) + ev->len;
      }
    }
  }

  int fd_;
  std::vector<std::string> names_;  // a name opened twice in a row once
};

// The document every file of a HeldBatch is a copy of.
fs::path write_proto(IndexerHarness& h) { return write_doc(h.tmp.path() / "proto.pdf", "alpha"); }

// A batch of copies of one document, the newest first, whose first file
// waits to be stored while the worker reads the files after it: a thread
// holds the index's lock (or, with `hold_settings`, the settings' lock,
// which the batch takes before it) until `release`.
class HeldBatch {
 public:
  explicit HeldBatch(IndexerHarness& h, bool hold_settings = false, ReadAheadLimits limits = {})
      : h_(h) {
    const fs::path proto = write_proto(h);
    for (std::size_t i = 0; i < kFilesReadAhead + 3; ++i) {
      names.push_back("f" + std::to_string(i) + ".pdf");
      fs::copy_file(proto, h.root / names.back());
      files_.push_back(found(h.root / names.back(), 0, 1700000000 - static_cast<std::int64_t>(i)));
    }
    h.drain();
    EXPECT_EQ(h.ix->db_writer, h.writer) << "the lock held is the index's own";
    opened_ = std::make_unique<OpenedFiles>(h.root);
    std::promise<void> held;
    auto held_now = held.get_future();
    holder_ = std::thread([this, hold_settings, held = std::move(held)]() mutable {
      auto wait = [&] {
        held.set_value();
        release_.get_future().wait();
      };
      if (hold_settings) {
        h_.settings->update([&](appdata::AppSettings& s) {
          wait();
          if (while_held_) while_held_(s);
        });
      } else {
        h_.writer->with([&](db::Connection&) { wait(); });
      }
    });
    held_now.wait();
    batch_ = std::thread([this, limits] { index_file_batch(files_, *h_.ix, limits); });
  }
  ~HeldBatch() { finish(); }

  // Waits until the worker read `files` files beyond the first (by default
  // as far ahead as the default limits let it).
  bool read_ahead(std::size_t files = kFilesReadAhead) { return opened_->wait_for(names[files]); }
  // Run under the settings' lock just before it is let go.
  void on_release(std::function<void(appdata::AppSettings&)> fn) { while_held_ = std::move(fn); }
  // Lets the first file be stored and waits for the batch's end.
  void finish() {
    if (!batch_.joinable()) return;
    release_.set_value();
    holder_.join();
    batch_.join();
  }
  std::vector<std::string> opened() { return opened_->names(); }

  std::vector<std::string> names;

 private:
  IndexerHarness& h_;
  std::vector<FoundFile> files_;
  std::unique_ptr<OpenedFiles> opened_;
  std::promise<void> release_;
  std::function<void(appdata::AppSettings&)> while_held_;
  std::thread holder_;
  std::thread batch_;
};

// The page text of one reply of the worker's for `path`.
std::size_t reply_text_bytes(IndexerHarness& h, const fs::path& path) {
  auto reply = worker::send_worker_request(*h.ix->workers->background,
                                           worker::WorkerRequest{worker::request::Extract{path}});
  const auto* extracted = reply ? std::get_if<worker::response::Extracted>(&*reply) : nullptr;
  EXPECT_NE(extracted, nullptr);
  std::size_t bytes = 0;
  if (extracted) {
    for (const auto& page : extracted->pages) bytes += page.text.size();
  }
  return bytes;
}

// While one file's reply waits for the index, the worker goes on with the
// files after it, kFilesReadAhead at most, and beyond the first of them only
// while the replies waiting hold less text than the bound; the batch then
// stores every file in its order.
TEST(IndexFileBatch, TheWorkerReadsAheadWhileAFileWaitsToBeStored) {
  std::size_t one_file = 0;  // the text of one reply: every file is a copy of one document
  {
    IndexerHarness h;
    one_file = reply_text_bytes(h, write_proto(h));
    ASSERT_GT(one_file, 0u);
  }
  const struct {
    const char* name;
    ReadAheadLimits limits;
    std::size_t ahead;  // files read beyond the one waiting
  } cases[] = {
      {"the default limits", {}, kFilesReadAhead},
      {"a text bound below one file's text: the first file ahead only", {.text_bytes = 1}, 1},
      {"a text bound of two files' text: the waiting replies together", {.text_bytes = 2 * one_file}, 2},
      {"no file ahead asked for: the next file is read all the same", {.files = 0}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IndexerHarness h;
    HeldBatch batch(h, false, c.limits);
    EXPECT_TRUE(batch.read_ahead(c.ahead)) << ::testing::PrintToString(batch.opened());
    // No further: a file read so far ahead would have been opened by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(batch.opened().size(), c.ahead + 1) << "read too far ahead";
    batch.finish();

    EXPECT_EQ(batch.opened(), batch.names);
    EXPECT_EQ(shape(h.drain()), expected_shape(static_cast<int>(batch.names.size()), {}, true));
    EXPECT_EQ(h.strings("SELECT file_name FROM files WHERE status = 'indexed' ORDER BY id"),
              batch.names);
  }
}

// A stop while files are read ahead asks the worker for no further file,
// and the files it was already asked for are still stored, as the file in
// flight is when the worker reads one file at a time.
TEST(IndexFileBatch, AStopWhileFilesAreReadAheadAsksForNoFurtherFile) {
  IndexerHarness h;
  HeldBatch batch(h);
  ASSERT_TRUE(batch.read_ahead()) << ::testing::PrintToString(batch.opened());
  h.ix->request_stop();
  batch.finish();
  const auto seen = h.drain();
  EXPECT_EQ(batch.opened().size(), kFilesReadAhead + 1) << "nothing asked after the stop";
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files WHERE status = 'indexed'"),
            static_cast<std::int64_t>(kFilesReadAhead + 1));
  EXPECT_EQ(events_of<event::TextStageFile>(seen).size(), kFilesReadAhead + 1) << shape(seen);
  EXPECT_EQ(events_of<event::TextStageFinished>(seen).size(), 1u);
}

// The disk fills while files are read ahead: the first store fails, the
// batch pauses, and the files read ahead are neither stored nor lost: the
// scan after the pause stores every file once.
TEST(IndexFileBatch, ADiskFullWhileFilesAreReadAheadLosesNothingAndStoresNothingTwice) {
  marl_testing::FullDisk disk;  // before the harness opens the index
  IndexerHarness h;
  {
    HeldBatch batch(h);
    ASSERT_TRUE(batch.read_ahead()) << ::testing::PrintToString(batch.opened());
    disk.fill();
    batch.finish();
    EXPECT_EQ(batch.opened().size(), kFilesReadAhead + 1) << "nothing asked after the pause";
  }
  const auto seen = h.drain();
  EXPECT_EQ(shape(seen), "S7 1 F7");
  EXPECT_EQ(events_of<event::IndexingPaused>(seen).size(), 1u);
  EXPECT_TRUE(h.ix->take_rescan_request());
  disk.make_room();
  ASSERT_TRUE(plan_and_scan(*h.ix));
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files WHERE status = 'indexed'"), 7);
  EXPECT_EQ(h.int_value("SELECT COUNT(DISTINCT path_key) FROM files"), 7);
}

// The folder leaves the roots while its files wait, read ahead: none of them
// is stored.
TEST(IndexFileBatch, FilesReadAheadOfAFolderNoLongerARootAreNotStored) {
  IndexerHarness h;
  fs::create_directories(h.tmp.path() / "other");
  HeldBatch batch(h, true);
  ASSERT_TRUE(batch.read_ahead()) << ::testing::PrintToString(batch.opened());
  batch.on_release([&](appdata::AppSettings& s) { s.roots = {h.tmp.path() / "other"}; });
  batch.finish();
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files"), 0);
  EXPECT_EQ(shape(h.drain()), expected_shape(7, {}, false));
}

// The worker dies while files are read ahead (not by a stop): the file it
// was reading is recorded as a failure that may pass, the new worker reads
// the rest, and every file has its one row.
TEST(IndexFileBatch, AWorkerLostWhileFilesAreReadAheadCostsAtMostTheFileItWasReading) {
  IndexerHarness h;
  HeldBatch batch(h);
  ASSERT_TRUE(batch.read_ahead()) << ::testing::PrintToString(batch.opened());
  worker::end_background_request(*h.ix->workers);
  batch.finish();
  EXPECT_EQ(h.int_value("SELECT COUNT(DISTINCT path_key) FROM files"), 7);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files"), 7);
  EXPECT_GE(h.int_value("SELECT COUNT(*) FROM files WHERE status = 'indexed'"), 6);
  EXPECT_EQ(shape(h.drain()), expected_shape(7, {}, true));
}

TEST(IndexFileBatch, CancelBeforeTheNextFile) {
  IndexerHarness h;
  auto a = write_doc(h.root / "a.pdf", "alpha");
  auto b = write_doc(h.root / "b.pdf", "bravo");
  h.ix->request_cancel();
  EXPECT_FALSE(index_file_batch({found(a), found(b)}, *h.ix));
  EXPECT_EQ(shape(h.drain()), "S2 F2");
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files"), 0);
}

// A file whose page tree lists its three page objects a thousand times over
// is stored with its 3,000 pages as the user sees them, but with the rows of
// its three distinct pages, and OCR is queued once for the one that needs it.
TEST(IndexFileBatch, APageObjectListedAgainIsStoredAndQueuedOnce) {
  IndexerHarness h;
  const auto p = marl_testing::write_bytes(
      h.root / "repeated.pdf",
      marl_testing::make_repeated_pages_pdf(
          {"Alpha page words stand here", "", "Gamma page words stand here"}, 1000));
  index_file_batch({found(p)}, *h.ix);
  EXPECT_EQ(h.int_value("SELECT page_count FROM files"), 3000);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM pages_meta"), 3);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM ocr_queue"), 1);
  EXPECT_EQ(h.int_value("SELECT page_num FROM ocr_queue"), 2);
  EXPECT_EQ(h.int_value("SELECT scanned_pages FROM files"), 1);
}

TEST(IndexFileBatch, FileNameOfTheProgressEvent) {
  IndexerHarness h;
  const std::string odd = std::string("caf\xe9") + ".pdf";  // Latin-1 byte, not UTF-8
  auto p = write_doc(h.root / odd, "alpha");
  index_file_batch({found(p)}, *h.ix);
  auto files = events_of<event::TextStageFile>(h.drain());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].file_name, "caf\xef\xbf\xbd.pdf");
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files WHERE status = 'indexed'"), 1) << "extracted normally";
}

// Storing a file is one transaction: when its OCR queue rows cannot be
// written, nothing of the file is stored, the file is recorded as a failure
// that may pass, and the next scan stores it completely.
TEST(IndexFileBatch, AFailedStoreLeavesNothingAndTheNextScanStoresTheFile) {
  IndexerHarness h;
  fs::create_directories(h.tmp.path() / "fixture");
  const auto scan = marl_testing::make_scanned_pdf(h.tmp.path() / "fixture");
  const fs::path doc = h.root / "scan.pdf";
  fs::copy_file(scan.scanned_pdf, doc);
  const auto pages = static_cast<std::int64_t>(scan.pages.size());
  h.exec(
      "CREATE TEMP TRIGGER no_queue BEFORE INSERT ON ocr_queue BEGIN SELECT RAISE(ABORT, 'disk "
      "full'); END;");
  testing::LogCapture log;

  EXPECT_TRUE(index_file_batch({found(doc)}, *h.ix)) << "the failure reached the index";
  // Retried: a transient failure stores mtime 0, so the next scan extracts again.
  EXPECT_EQ(h.strings("SELECT status || '|' || page_count || '|' || fail_count || '|' || "
                      "mtime_secs FROM files"),
            std::vector<std::string>{"error|0|1|0"});
  EXPECT_NE(h.strings("SELECT error_msg FROM files").at(0).find("disk full"), std::string::npos);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM pages_meta"), 0);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM pages_fts"), 0);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM ocr_queue"), 0);
  EXPECT_EQ(log.count_containing("storing " + doc.string() + " failed: "), 1u)
      << ::testing::PrintToString(log.lines());

  h.exec("DROP TRIGGER no_queue");
  ASSERT_TRUE(plan_and_scan(*h.ix));
  EXPECT_EQ(
      h.strings("SELECT status || '|' || fail_count || '|' || (error_msg IS NULL) FROM files"),
      std::vector<std::string>{"partial_ocr|0|1"});
  EXPECT_EQ(h.int_value("SELECT page_count FROM files"), pages);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM pages_meta"), pages);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM ocr_queue"), pages);
  EXPECT_EQ(h.int_value("SELECT info_read FROM files"), 1);
}

// Rows without facts, made the way an older index would hold them.
void add_rows_without_facts(IndexerHarness& h, const std::vector<fs::path>& paths) {
  h.writer->with([&](db::Connection& conn) {
    for (const auto& p : paths) {
      std::vector<records::ExtractedPage> pages(1);
      pages[0].page_num = 1;
      pages[0].text = "some text";
      ASSERT_TRUE(marl_testing::store_extracted(conn, paths::make_path_key(p), 1, 1, pages, {}, 0));
    }
  });
}

// What a page shows is what the index stores: a character a font maps
// beyond U+FFFF is stored once, in the compatibility form search folds to (a
// mathematical letter as the plain letter), and is found; a C1 control in
// the page or in a bookmark's title is stored as a space.
TEST(IndexFileBatch, StoresTheCharactersAFontMapsToAndNoControlCharacter) {
  using marl_testing::glyphs_of;
  IndexerHarness h;
  marl_testing::DocSpec desc;
  marl_testing::PageSpec page;
  page.texts.push_back({72, 700, 12, "LaTeX"});
  page.texts.push_back({.x = 110, .y = 700, .size = 12, .glyphs = glyphs_of("2\U0001D700")});
  page.texts.push_back(
      {.x = 72, .y = 680, .size = 12, .glyphs = glyphs_of("\U0001F600\u6F22\U0002000B")});
  page.texts.push_back({72, 660, 12, "subjects"});
  page.texts.push_back({.x = 130, .y = 660, .size = 12, .glyphs = {"\u0088"}});
  page.texts.push_back({150, 660, 12, "subjects"});
  desc.pages.push_back(page);
  desc.outline = {{"Intro\u0085duction", 1, false, {}}};
  const fs::path doc = marl_testing::write_pdf(h.root / "marks.pdf", desc);
  ASSERT_TRUE(index_file_batch({found(doc)}, *h.ix));
  const auto bodies = h.strings("SELECT replace(body, char(8203), '') FROM pages_fts");
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(text::collapse_white_space(bodies[0]),
            "LaTeX 2\u03B5 \U0001F600\u6F22\U0002000B subjects subjects");
  const auto contexts = h.strings("SELECT context FROM pages_fts");
  ASSERT_EQ(contexts.size(), 1u);
  EXPECT_EQ(contexts[0].find("\u0085"), std::string::npos) << contexts[0];
  EXPECT_NE(contexts[0].find("Intro duction"), std::string::npos) << contexts[0];
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH '\"2\u03B5\"'"), 1);
}

TEST(DocumentFactsPass, BatchesOf64) {
  IndexerHarness h;
  marl_testing::DocSpec desc;
  desc.pages.push_back(marl_testing::text_page({"hello"}));
  desc.info = {{"Title", "A usable document title"}, {"Author", "Ann Writer"}};
  const fs::path proto = marl_testing::write_pdf(h.tmp.path() / "proto.pdf", desc);
  std::vector<fs::path> paths;
  for (int i = 0; i < 65; ++i) {
    paths.push_back(h.root / ("f" + std::to_string(i) + ".pdf"));
    fs::copy_file(proto, paths.back());
  }
  add_rows_without_facts(h, paths);
  h.exec("UPDATE files SET info_read = 0");
  EXPECT_TRUE(read_document_info_pass(*h.ix));
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files WHERE info_read = 0"), 1);
  EXPECT_TRUE(read_document_info_pass(*h.ix));
  EXPECT_FALSE(read_document_info_pass(*h.ix));
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files WHERE author = 'Ann Writer'"), 65);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files WHERE title = 'A usable document title'"), 65);
  EXPECT_TRUE(h.drain().empty()) << "the pass sends no event";
}

// A title and an author with control characters (C0 and C1) in the Info
// dictionary, as the extraction stores them and as the facts pass reads them
// again: each control a space, a trailing one trimmed away.
TEST(DocumentFactsPass, ControlCharactersInTitleAndAuthorAreStoredAsSpaces) {
  IndexerHarness h;
  marl_testing::DocSpec desc;
  desc.pages.push_back(marl_testing::text_page({"hello"}));
  desc.info = {{"Title", "Pump\x01manual for\x0ethe\u0088line"}, {"Author", "Ann\x07Writer\u009F"}};
  const fs::path doc = marl_testing::write_pdf(h.root / "a.pdf", desc);
  const std::vector<std::string> expected{"Pump manual for the line|Ann Writer"};
  ASSERT_TRUE(index_file_batch({found(doc)}, *h.ix));
  EXPECT_EQ(h.strings("SELECT title || '|' || author FROM files"), expected);
  h.exec("UPDATE files SET info_read = 0, title = NULL, author = NULL");
  EXPECT_TRUE(read_document_info_pass(*h.ix));
  EXPECT_EQ(h.strings("SELECT title || '|' || author FROM files"), expected);
}

// Facts the index refuses for a cause other than storage (here a trigger):
// the pass reports no work, so the main task waits and the other passes get
// the worker, and it reads the same files again only after a growing wait,
// with one WARN line; once the store succeeds the facts are in.
TEST(DocumentFactsPass, ARefusedStoreWaitsBeforeTheSameFilesAreReadAgain) {
  IndexerHarness h;
  marl_testing::DocSpec desc;
  desc.pages.push_back(marl_testing::text_page({"hello"}));
  desc.info = {{"Author", "Ann Writer"}};
  const fs::path doc = marl_testing::write_pdf(h.root / "a.pdf", desc);
  add_rows_without_facts(h, {doc});
  h.exec("UPDATE files SET info_read = 0");
  h.exec("CREATE TRIGGER refuse_facts BEFORE UPDATE OF info_read ON files "
         "BEGIN SELECT RAISE(ABORT, 'facts refused'); END");
  auto logger = runtime::logger_for("marl_core::indexer");
  const auto level = logger->level();
  logger->set_level(spdlog::level::debug);
  marl_testing::LogCapture log("marl_core::indexer");
  const auto tries = [&] { return log.count("warning writing document facts failed") +
                                  log.count("debug writing document facts failed"); };
  for (int i = 0; i < 30; ++i) EXPECT_FALSE(read_document_info_pass(*h.ix));
  EXPECT_EQ(tries(), 1) << ::testing::PrintToString(log.lines());
  h.clock->advance(kStoragePauseFirst);
  for (int i = 0; i < 30; ++i) EXPECT_FALSE(read_document_info_pass(*h.ix));
  EXPECT_EQ(tries(), 2);
  EXPECT_EQ(log.count("warning writing document facts failed"), 1);

  h.exec("DROP TRIGGER refuse_facts");
  h.clock->advance(2 * kStoragePauseFirst);
  EXPECT_TRUE(read_document_info_pass(*h.ix));
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files WHERE author = 'Ann Writer'"), 1);
  logger->set_level(level);
}

TEST(DocumentFactsPass, OnlyIndexedRowsAndVanishedFiles) {
  IndexerHarness h;
  auto a = write_doc(h.root / "a.pdf", "alpha");
  auto gone = h.root / "gone.pdf";  // selected, then missing when read
  add_rows_without_facts(h, {a, gone});
  h.exec("UPDATE files SET info_read = 0");
  h.exec(
      "INSERT INTO files(path_key, display_path, file_name, mtime_secs, size_bytes, status, "
      "info_read) "
      "VALUES ('/x/e.pdf', '/x/e.pdf', 'e.pdf', 1, 1, 'error', 0), "
      "('/x/c.pdf', '/x/c.pdf', 'c.pdf', 1, 1, 'cloud_only', 0), "
      "('/x/n.pdf', '/x/n.pdf', 'n.pdf', 1, 1, 'encrypted', 0)");
  EXPECT_TRUE(read_document_info_pass(*h.ix));
  EXPECT_FALSE(read_document_info_pass(*h.ix));
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files WHERE info_read = 1"), 2) << "the vanished file is marked read";
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files WHERE info_read = 0"), 3) << "other statuses are never selected";
}

// The fault as it was: with a damaged page under the files table this pass,
// asked at every tick of the main loop, warned four times a second for good.
TEST(DocumentFactsPass, ADamagedIndexPageIsLoggedOnceNotAtEveryTick) {
  IndexerHarness h(false);
  std::vector<fs::path> paths;
  for (int i = 0; i < 40; ++i) paths.push_back(h.root / ("f" + std::to_string(i) + ".pdf"));
  add_rows_without_facts(h, paths);
  h.exec("UPDATE files SET info_read = 0");
  auto damaged = testing::indexer_with_damaged_table(h, "files");
  ASSERT_TRUE(damaged);

  testing::LogCapture log;
  for (int tick = 0; tick < 12; ++tick) EXPECT_FALSE(read_document_info_pass(*damaged));
  EXPECT_EQ(log.count_containing("listing files without document facts failed: "), 1u);
  EXPECT_EQ(log.count_containing("malformed"), log.count_containing("still cannot list") + 1)
      << "the read did fail on the damaged page";
}

TEST(DocumentFactsPass, NothingToReadDoesNotNeedTheWorker) {
  IndexerHarness h(false);
  EXPECT_FALSE(read_document_info_pass(*h.ix));
}

}  // namespace
}  // namespace marl_core::indexer
