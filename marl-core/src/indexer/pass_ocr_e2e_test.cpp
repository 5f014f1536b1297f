// A folder holding an image-only PDF is indexed by the real main task; the
// background OCR pass reads its pages with the real models in the real
// background worker, and a keyword search finds a word that exists only in
// the scanned image.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "indexer/full_scan.h"
#include "indexer/main_task.h"
#include "indexer/pass_cycles.h"
#include "indexer/pass_test_support.h"
#include "layout/word_text.h"
#include "query/keyword.h"
#include "testing/scan_fixtures.h"
#include "worker/ocr_engine.h"

namespace marl_core::indexer {
namespace {

using namespace std::chrono_literals;

// Runs the main task until `pages` pages are read by OCR and none waits (or
// a generous limit that only a failing run reaches), then stops it.
void index_until_read(testing::IndexerHarness& h, std::int64_t pages) {
  auto task = spawn_indexer_main_task(h.ix, MainTaskOptions{});
  const auto deadline = std::chrono::steady_clock::now() + 300s;
  while (std::chrono::steady_clock::now() < deadline &&
         !(h.int_value("SELECT COUNT(*) FROM pages_meta WHERE source = 'ocr'") == pages &&
           h.int_value("SELECT COUNT(*) FROM ocr_queue") == 0))
    std::this_thread::sleep_for(100ms);
  h.ix->request_stop();
  task.join();
}

TEST(OcrEndToEnd, AScannedPageBecomesSearchable) {
  testing::IndexerHarness h;
  ASSERT_TRUE(h.workers);
  std::filesystem::create_directories(h.tmp.path() / "fixture");
  const auto scan = marl_testing::make_scanned_pdf(h.tmp.path() / "fixture");
  std::filesystem::copy_file(scan.scanned_pdf, h.root / "harbour-scan.pdf");
  h.settings->update([&](appdata::AppSettings& s) {
    s.semantic_enabled = false;  // no embedding models here
  });
  h.ix->passes = make_background_passes();

  auto probe = std::make_shared<MainTaskProbe>();
  MainTaskOptions options;
  options.probe = probe;
  auto task = spawn_indexer_main_task(h.ix, options);

  auto ocr_pages = [&] {
    return h.int_value("SELECT COUNT(*) FROM pages_meta WHERE source = 'ocr'");
  };
  auto queued = [&] { return h.int_value("SELECT COUNT(*) FROM ocr_queue"); };
  // A generous limit that only a failing run reaches.
  const auto deadline = std::chrono::steady_clock::now() + 300s;
  while (std::chrono::steady_clock::now() < deadline &&
         !(ocr_pages() == static_cast<std::int64_t>(scan.pages.size()) && queued() == 0)) {
    std::this_thread::sleep_for(100ms);
  }
  h.ix->request_stop();
  task.join();

  EXPECT_EQ(ocr_pages(), static_cast<std::int64_t>(scan.pages.size()));
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(h.strings("SELECT status FROM files"), std::vector<std::string>{"indexed"});
  // "lighthouse" is printed on the first page only, as pixels.
  const std::string match =
      " FROM pages_fts JOIN pages_meta m ON m.rowid = pages_fts.rowid WHERE pages_fts MATCH "
      "'lighthouse'";
  EXPECT_EQ(h.int_value("SELECT COUNT(*)" + match), 1);
  EXPECT_EQ(h.int_value("SELECT m.page_num" + match), 1);
  {
    query::SearchRequest request;
    request.query = "lighthouse";
    request.limit = 10;
    auto hits = h.writer->with(
        [&](db::Connection& conn) { return query::keyword_search_fresh(conn, request); });
    ASSERT_TRUE(hits) << hits.error().message;
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ(hits->front().file_name, "harbour-scan.pdf");
    EXPECT_EQ(hits->front().page_num, 1u);
  }
  const auto progress = testing::events_of<event::OcrProgress>(h.drain());
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front().file_name, "harbour-scan.pdf");
  EXPECT_EQ(progress.back().pages_queued, 0u);
}

// Touching every file of a library (a backup tool or a copy that keeps the
// bytes) extracts the files again; pages already read by OCR keep their OCR
// text and are not read again. One file is a scan without any text; the
// other a picture page whose few native letters (a page number) send it to
// OCR, which keeps them and adds what it reads.
TEST(OcrEndToEnd, TouchedFilesAreNotReadByOcrAgain) {
  testing::IndexerHarness h;
  ASSERT_TRUE(h.workers);
  std::filesystem::create_directories(h.tmp.path() / "fixture");
  const auto scan = marl_testing::make_scanned_pages(
      h.tmp.path() / "fixture",
      {{marl_testing::ScanText{72, 120, 20, marl_testing::ScanFace::Sans, "Harbour lighthouse"}}});
  std::filesystem::copy_file(scan.scanned_pdf, h.root / "harbour-scan.pdf");
  marl_testing::DocSpec stamped;
  stamped.pages.push_back(marl_testing::image_page());
  stamped.pages.back().texts.push_back(marl_testing::TextRun{72, 40, 10, "Page 3"});
  marl_testing::write_pdf(h.root / "stamped.pdf", stamped);
  h.settings->update([&](appdata::AppSettings& s) { s.semantic_enabled = false; });
  h.ix->passes = make_background_passes();

  auto ocr_pages = [&] { return h.int_value("SELECT COUNT(*) FROM pages_meta WHERE source = 'ocr'"); };
  auto queued = [&] { return h.int_value("SELECT COUNT(*) FROM ocr_queue"); };
  index_until_read(h, 2);
  ASSERT_EQ(ocr_pages(), 2);
  ASSERT_EQ(queued(), 0);
  const auto bodies = h.strings("SELECT body FROM pages_fts ORDER BY body");
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM pages_fts WHERE body LIKE '%Page 3%'"), 1)
      << "the native letters stay";

  for (const char* name : {"harbour-scan.pdf", "stamped.pdf"})
    testing::set_mtime(h.root / name, 2000000000);
  h.ix->clear_stop();
  ASSERT_TRUE(plan_and_scan(*h.ix));
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files WHERE mtime_secs = 2000000000"), 2);
  EXPECT_EQ(queued(), 0) << "no page is read by OCR twice";
  EXPECT_EQ(ocr_pages(), 2);
  EXPECT_EQ(h.strings("SELECT body FROM pages_fts ORDER BY body"), bodies);
  EXPECT_EQ(h.strings("SELECT status FROM files"), (std::vector<std::string>{"indexed", "indexed"}));
  // Counted as read by OCR, as the window shows them.
  EXPECT_EQ(h.int_value("SELECT SUM(scanned_pages) FROM files"), 0);
}

// A page whose text layer the extractor finds unsound (here most vowels map
// to control characters, so the layer reads "Th  h rb  r l ghth  s") is read
// by OCR whole, and the OCR text takes the layer's place: no wrong letters
// stay in the page's body. A sound page of the same file keeps its text.
TEST(OcrEndToEnd, AnUnsoundTextLayerGivesWayToTheOcrText) {
  testing::IndexerHarness h;
  ASSERT_TRUE(h.workers);
  marl_testing::DocSpec desc;
  marl_testing::PageSpec unsound = marl_testing::vowels_garbled_text_page(
      {"The harbour lighthouse stands", "at the end of the stone pier"});
  for (auto& run : unsound.texts) run.size = 24;
  desc.pages.push_back(unsound);
  desc.pages.push_back(marl_testing::text_page({"A sound page about the old chapel ruins."}));
  marl_testing::write_pdf(h.root / "unsound.pdf", desc);
  h.settings->update([&](appdata::AppSettings& s) { s.semantic_enabled = false; });
  h.ix->passes = make_background_passes();

  auto task = spawn_indexer_main_task(h.ix, MainTaskOptions{});
  const auto deadline = std::chrono::steady_clock::now() + 300s;
  while (std::chrono::steady_clock::now() < deadline &&
         !(h.int_value("SELECT COUNT(*) FROM files WHERE status = 'indexed'") == 1 &&
           h.int_value("SELECT COUNT(*) FROM ocr_queue") == 0))
    std::this_thread::sleep_for(100ms);
  h.ix->request_stop();
  task.join();

  // The pages a word is found on, as a search sees them (whole words).
  auto pages_with = [&](const std::string& word) {
    return h.strings(
        "SELECT CAST(m.page_num AS TEXT) FROM pages_fts f JOIN pages_meta m ON m.rowid = f.rowid "
        "WHERE pages_fts MATCH '" + word + "' ORDER BY m.page_num");
  };
  EXPECT_EQ(h.strings("SELECT source FROM pages_meta ORDER BY page_num"),
            (std::vector<std::string>{"ocr", "native"}));
  EXPECT_EQ(pages_with("lighthouse"), std::vector<std::string>{"1"});
  for (const char* junk : {"rb", "ghth", "nds"}) {
    EXPECT_TRUE(pages_with(junk).empty()) << junk << " stayed in the body";
  }
  EXPECT_EQ(pages_with("chapel"), std::vector<std::string>{"2"});
}

// Pads a PDF with white space before its last "startxref" keyword (where a
// reader still finds the keyword and the offsets stay valid) up to `size`.
void pad_pdf_to(const std::filesystem::path& path, std::uintmax_t size) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_LE(bytes.size(), size);
  const auto at = bytes.rfind("startxref");
  ASSERT_NE(at, std::string::npos);
  bytes.insert(at, size - bytes.size(), ' ');
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  ASSERT_EQ(std::filesystem::file_size(path), size);
}

// A scan replaced by another scan of the same size and page count (a
// scanner that writes each new scan under the same name) is read by OCR
// again: the index holds the words of the new pages and none of the old.
TEST(OcrEndToEnd, AFileReplacedByAnotherScanOfTheSameSizeIsReadAgain) {
  testing::IndexerHarness h;
  ASSERT_TRUE(h.workers);
  auto one_page_scan = [&](const char* dir, const char* text) {
    std::filesystem::create_directories(h.tmp.path() / dir);
    return marl_testing::make_scanned_pages(
               h.tmp.path() / dir,
               {{marl_testing::ScanText{72, 120, 20, marl_testing::ScanFace::Sans, text}}})
        .scanned_pdf;
  };
  const auto first = one_page_scan("first", "Harbour lighthouse");
  const auto second = one_page_scan("second", "Meadow windmill");
  const auto size = std::max(std::filesystem::file_size(first), std::filesystem::file_size(second));
  pad_pdf_to(first, size);
  pad_pdf_to(second, size);
  const auto target = h.root / "scan.pdf";
  std::filesystem::copy_file(first, target);
  h.settings->update([&](appdata::AppSettings& s) { s.semantic_enabled = false; });
  h.ix->passes = make_background_passes();

  auto ocr_pages = [&] { return h.int_value("SELECT COUNT(*) FROM pages_meta WHERE source = 'ocr'"); };
  auto queued = [&] { return h.int_value("SELECT COUNT(*) FROM ocr_queue"); };
  auto matches = [&](const std::string& word) {
    return h.int_value("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH '" + word + "'");
  };
  auto index_until_read = [&] {
    h.ix->clear_stop();
    auto task = spawn_indexer_main_task(h.ix, MainTaskOptions{});
    const auto deadline = std::chrono::steady_clock::now() + 300s;
    while (std::chrono::steady_clock::now() < deadline &&
           !(h.int_value("SELECT COUNT(*) FROM files WHERE status = 'indexed'") == 1 &&
             ocr_pages() == 1 && queued() == 0))
      std::this_thread::sleep_for(100ms);
    h.ix->request_stop();
    task.join();
  };
  index_until_read();
  ASSERT_EQ(matches("lighthouse"), 1);

  std::filesystem::copy_file(second, target, std::filesystem::copy_options::overwrite_existing);
  testing::set_mtime(target, 2000000000);
  ASSERT_EQ(std::filesystem::file_size(target), size);
  h.ix->clear_stop();
  ASSERT_TRUE(plan_and_scan(*h.ix));
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files WHERE mtime_secs = 2000000000"), 1);
  EXPECT_EQ(queued(), 1) << "the new page waits for OCR";
  index_until_read();
  EXPECT_EQ(matches("windmill"), 1);
  EXPECT_EQ(matches("lighthouse"), 0);
  EXPECT_EQ(h.strings("SELECT status FROM files"), std::vector<std::string>{"indexed"});
}

// An index from before digests holds its files without one. When a newer
// extraction reads such a file again, unchanged, its OCR text stays and no
// page is read by OCR again; the row gains its digest.
TEST(OcrEndToEnd, AnUnchangedScanOfAnOlderIndexKeepsItsOcrText) {
  testing::IndexerHarness h;
  ASSERT_TRUE(h.workers);
  std::filesystem::create_directories(h.tmp.path() / "fixture");
  const auto scan = marl_testing::make_scanned_pages(
      h.tmp.path() / "fixture",
      {{marl_testing::ScanText{72, 120, 20, marl_testing::ScanFace::Sans, "Harbour lighthouse"}}});
  std::filesystem::copy_file(scan.scanned_pdf, h.root / "harbour-scan.pdf");
  h.settings->update([&](appdata::AppSettings& s) { s.semantic_enabled = false; });
  h.ix->passes = make_background_passes();

  auto ocr_pages = [&] { return h.int_value("SELECT COUNT(*) FROM pages_meta WHERE source = 'ocr'"); };
  auto queued = [&] { return h.int_value("SELECT COUNT(*) FROM ocr_queue"); };
  index_until_read(h, 1);
  ASSERT_EQ(ocr_pages(), 1);
  const auto bodies = h.strings("SELECT body FROM pages_fts");

  h.writer->with([&](db::Connection& conn) {
    ASSERT_TRUE(conn.execute("UPDATE files SET content_sha256 = NULL, extract_version = ?1",
                             kExtractVersion - 1));
  });
  h.ix->clear_stop();
  ASSERT_TRUE(plan_and_scan(*h.ix));
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files WHERE extract_version = " +
                        std::to_string(kExtractVersion) + " AND content_sha256 IS NOT NULL"),
            1)
      << "read again by the newer extraction";
  EXPECT_EQ(queued(), 0) << "no page is read by OCR again";
  EXPECT_EQ(ocr_pages(), 1);
  EXPECT_EQ(h.strings("SELECT body FROM pages_fts"), bodies);
  EXPECT_EQ(h.strings("SELECT status FROM files"), std::vector<std::string>{"indexed"});
}

// The words of a scanned page's stored OCR boxes, in their stored order.
std::vector<records::OcrWordBox> stored_words(testing::IndexerHarness& h) {
  return h.writer->with([&](db::Connection& conn) {
    auto stmt = conn.prepare("SELECT ocr_boxes_blob FROM pages_meta WHERE source = 'ocr'");
    EXPECT_TRUE(stmt);
    auto row = stmt->step();
    EXPECT_TRUE(row && *row);
    auto words = records::read_word_box_list(stmt->blob_view(0));
    EXPECT_TRUE(words);
    return words ? std::move(*words) : std::vector<records::OcrWordBox>{};
  });
}

// The words of a line with what is not a letter or digit taken off their ends.
std::vector<std::string> plain_words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) {
    while (!w.empty() && !std::isalnum(static_cast<unsigned char>(w.back()))) w.pop_back();
    while (!w.empty() && !std::isalnum(static_cast<unsigned char>(w.front()))) w.erase(0, 1);
    if (!w.empty()) out.push_back(w);
  }
  return out;
}

// A scanned page of two columns is stored as it reads: the left column,
// then the right, so a phrase that runs over a line break inside a column is
// found. An index that stored such a page row by row across the page (its
// text and its words so) is brought to the same order by the next
// extraction, from the stored words, without reading the page by OCR again.
TEST(OcrEndToEnd, TwoColumnsOfAScanAreStoredAsThePageReads) {
  testing::IndexerHarness h;
  ASSERT_TRUE(h.workers);
  std::filesystem::create_directories(h.tmp.path() / "fixture");
  const auto scan = marl_testing::make_two_column_scan(h.tmp.path() / "fixture");
  std::filesystem::copy_file(scan.scanned_pdf, h.root / "two-columns.pdf");
  h.settings->update([&](appdata::AppSettings& s) { s.semantic_enabled = false; });
  h.ix->passes = make_background_passes();

  auto ocr_pages = [&] {
    return h.int_value("SELECT COUNT(*) FROM pages_meta WHERE source = 'ocr'");
  };
  auto queued = [&] { return h.int_value("SELECT COUNT(*) FROM ocr_queue"); };
  index_until_read(h, 1);
  ASSERT_EQ(ocr_pages(), 1);

  // Over the first line break of the left column and the last of the right.
  const auto& lines = scan.pages[0].lines;
  ASSERT_GE(lines.size(), 4u);
  std::vector<std::string> phrases;
  for (const std::size_t first : {std::size_t{0}, lines.size() - 2}) {
    const auto a = plain_words(lines[first]);
    const auto b = plain_words(lines[first + 1]);
    ASSERT_FALSE(a.empty() || b.empty());
    phrases.push_back(a.back() + " " + b.front());
  }
  auto found = [&](const std::string& phrase) {
    query::SearchRequest request;
    request.query = "\"" + phrase + "\"";
    request.limit = 10;
    auto hits = h.writer->with(
        [&](db::Connection& conn) { return query::keyword_search_fresh(conn, request); });
    EXPECT_TRUE(hits) << hits.error().message;
    return hits ? hits->size() : 0u;
  };
  const std::string expected = scan.pages[0].text();
  auto body = [&] { return h.strings("SELECT body FROM pages_fts").at(0); };
  EXPECT_LE(marl_testing::character_error_rate(expected, body()), 0.03)
      << "expected: " << expected << "\nstored:   " << body();
  for (const auto& phrase : phrases) EXPECT_EQ(found(phrase), 1u) << phrase;
  const std::string read_body = body();
  const std::vector<records::OcrWordBox> read_words = stored_words(h);

  // The page as an index stored it before: its words row by row across the
  // page, and its text made of them in that order.
  {
    std::vector<std::size_t> all(read_words.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    std::vector<records::OcrWordBox> rows;
    std::string text;
    for (const auto& line : layout::group_words_into_lines(read_words, all))
      for (const std::size_t i : line) {
        rows.push_back(read_words[i]);
        if (!text.empty()) text += ' ';
        text += read_words[i].text;
      }
    const records::Bytes blob = records::encode_word_box_list(rows);
    h.writer->with([&](db::Connection& conn) {
      ASSERT_TRUE(conn.execute(
          "UPDATE pages_fts SET body = ?1 WHERE rowid = (SELECT rowid FROM pages_meta)", text));
      ASSERT_TRUE(conn.execute("UPDATE pages_meta SET ocr_boxes_blob = ?1", db::Blob{blob}));
      ASSERT_TRUE(conn.execute("UPDATE files SET extract_version = ?1", kExtractVersion - 1));
    });
  }
  for (const auto& phrase : phrases) ASSERT_EQ(found(phrase), 0u) << "the old form: " << phrase;

  h.ix->clear_stop();
  ASSERT_TRUE(plan_and_scan(*h.ix));
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files WHERE extract_version = " +
                        std::to_string(kExtractVersion)),
            1);
  EXPECT_EQ(queued(), 0) << "no page is read by OCR again";
  EXPECT_EQ(ocr_pages(), 1);
  EXPECT_EQ(body(), read_body);
  EXPECT_TRUE(stored_words(h) == read_words) << "the stored words keep the order they read in";
  for (const auto& phrase : phrases) EXPECT_EQ(found(phrase), 1u) << phrase;
}

// A scanned word hyphenated at a line end is stored whole, so the word and a
// phrase over it are found; its parts keep their own stored words. An index
// that stored the parts apart is given the whole word by the next
// extraction, from the stored words, without reading the page by OCR again.
TEST(OcrEndToEnd, AWordHyphenatedAtALineEndOfAScanIsFound) {
  testing::IndexerHarness h;
  ASSERT_TRUE(h.workers);
  std::filesystem::create_directories(h.tmp.path() / "fixture");
  using marl_testing::ScanFace;
  using marl_testing::ScanText;
  const auto scan = marl_testing::make_scanned_pages(
      h.tmp.path() / "fixture", {{ScanText{72, 120, 20, ScanFace::Sans, "the book Concrete Math-"},
                                  ScanText{72, 150, 20, ScanFace::Sans, "ematics is a classic"}}});
  std::filesystem::copy_file(scan.scanned_pdf, h.root / "hyphen-scan.pdf");
  h.settings->update([&](appdata::AppSettings& s) { s.semantic_enabled = false; });
  h.ix->passes = make_background_passes();
  index_until_read(h, 1);
  ASSERT_EQ(h.int_value("SELECT COUNT(*) FROM pages_meta WHERE source = 'ocr'"), 1);

  auto found = [&](const std::string& query) {
    query::SearchRequest request;
    request.query = query;
    request.limit = 10;
    auto hits = h.writer->with(
        [&](db::Connection& conn) { return query::keyword_search_fresh(conn, request); });
    EXPECT_TRUE(hits) << hits.error().message;
    return hits ? hits->size() : 0u;
  };
  auto body = [&] { return h.strings("SELECT body FROM pages_fts").at(0); };
  const std::vector<records::OcrWordBox> words = stored_words(h);
  ASSERT_TRUE(std::ranges::any_of(words, [](const auto& w) { return w.text == "Math-"; }))
      << "the recogniser reads the hyphen: " << body();
  EXPECT_NE(body().find("Concrete Mathematics is"), std::string::npos) << body();
  EXPECT_EQ(found("mathematics"), 1u) << body();
  EXPECT_EQ(found("\"concrete mathematics is\""), 1u) << body();
  const std::string read_body = body();

  // The page as an index stored it before: the parts apart.
  h.writer->with([&](db::Connection& conn) {
    ASSERT_TRUE(conn.execute(
        "UPDATE pages_fts SET body = 'the book Concrete Math- ematics is a classic' "
        "WHERE rowid = (SELECT rowid FROM pages_meta)"));
    ASSERT_TRUE(conn.execute("UPDATE files SET extract_version = ?1", kExtractVersion - 1));
  });
  ASSERT_EQ(found("mathematics"), 0u) << "the old form";
  h.ix->clear_stop();
  ASSERT_TRUE(plan_and_scan(*h.ix));
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM ocr_queue"), 0) << "no page is read by OCR again";
  EXPECT_EQ(body(), read_body);
  EXPECT_TRUE(stored_words(h) == words) << "the stored words stay as read";
  EXPECT_EQ(found("mathematics"), 1u);
}

}  // namespace
}  // namespace marl_core::indexer

namespace marl_core::indexer {
namespace {

// Changes the first `count` bytes of `file`, as a failing disk would.
void damage_bytes(const std::filesystem::path& file, std::size_t count) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes(count, '\0');
  f.read(bytes.data(), static_cast<std::streamsize>(count));
  for (char& c : bytes) c = static_cast<char>(~c);
  f.seekp(0);
  f.write(bytes.data(), static_cast<std::streamsize>(count));
}

// The fault as it was: with a model that could not be loaded the OCR pass
// only waited, and the window went on showing "page 1 of 20" for ever.
// The pass now says why, once, and says so again only for a new reason;
// once the files are back the page is read and the all-clear is sent.
TEST(OcrEndToEnd, AnEngineThatCannotStartSaysWhyAndTheRestoredFilesReadThePage) {
  if (marl_testing::ocr_resource_dir().empty())
    GTEST_SKIP() << "no OCR resources; run scripts/setup";
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    std::function<void(const fs::path&)> damage;
    const char* reason_part;
  } rows[] = {
      {"a damaged recognition model",
       [](const fs::path& m) { damage_bytes(m / worker::kOcrRecognitionModel, 2000); },
       "unsupported recognition model"},
      {"a truncated detection model",
       [](const fs::path& m) {
         const auto det = m / worker::kOcrDetectionModel;
         fs::resize_file(det, fs::file_size(det) / 2);
       },
       "Failed to create detection predictor: Load model from "},
      {"an empty recognition model",
       [](const fs::path& m) { std::ofstream(m / worker::kOcrRecognitionModel, std::ios::trunc); },
       "unsupported recognition model"},
      {"a missing dictionary", [](const fs::path& m) { fs::remove(m / worker::kOcrDictionary); },
       "ppocrv6_dict.txt is missing"},
  };
  testing::IndexerHarness shared(false);
  fs::create_directories(shared.tmp.path() / "fixture");
  const auto scan = marl_testing::make_scanned_pdf(shared.tmp.path() / "fixture");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testing::IndexerHarness h(false);
    const fs::path pdf = h.root / "scan.pdf";
    fs::copy_file(scan.scanned_pdf, pdf);
    testing::add_file(h, pdf.string(), {"", "", "", ""}, {1});
    testing::BrokenModelWorker broken(h, row.damage);
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(ocr_queue_pass(*h.ix, broken.services));
    const auto told = testing::events_of<event::OcrUnavailable>(h.drain());
    ASSERT_EQ(told.size(), 1u) << "said once, whatever the cycles";
    EXPECT_FALSE(told[0].reason.empty());
    EXPECT_FALSE(told[0].reason.starts_with("OCR unavailable")) << told[0].reason;
    EXPECT_NE(told[0].reason.find(row.reason_part), std::string::npos) << told[0].reason;
    EXPECT_EQ(h.int_value("SELECT attempts FROM ocr_queue"), 0) << "the page keeps its tries";

    broken.restore_models();
    EXPECT_TRUE(ocr_queue_pass(*h.ix, broken.services)) << "the files changed: tried at once";
    EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM pages_meta WHERE source = 'ocr'"), 1);
    const auto events = h.drain();
    EXPECT_EQ(testing::events_of<event::OcrAvailable>(events).size(), 1u);
    EXPECT_TRUE(testing::events_of<event::OcrUnavailable>(events).empty());
  }
}

}  // namespace
}  // namespace marl_core::indexer
