// The Ocr request end to end: a real "marlpdf --worker" child reads scanned
// PDFs made by the test with the real models and runtime.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "testing/ocr_resources.h"
#include "testing/pdf_fixtures.h"
#include "testing/scan_fixtures.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "testing/texlive_docs.h"
#include "worker/failing_reads_mount.h"
#include "worker/protocol.h"
#include "worker/worker_process.h"

namespace marl_core::worker {
namespace {

namespace fs = std::filesystem;

const fs::path kWorkerExe = MARL_BINARY_DIR "/marlpdf";

class OcrRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    resources_ = marl_testing::ocr_resource_dir();
    if (resources_.empty() || !fs::exists(resources_ / "libpdfium.so"))
      GTEST_SKIP() << "no OCR resources set up";
    if (!fs::exists(kWorkerExe)) GTEST_SKIP() << "marlpdf is not built";
    env_.set("XDG_DATA_HOME", (home_ / "data").string());
    env_.set("XDG_CONFIG_HOME", (home_ / "config").string());
    env_.set("HOME", home_.path().string());
    env_.set("MARLPDF_RESOURCE_DIR", resources_.string());
    env_.unset("MARLPDF_OCR_GPU");
  }

  std::unique_ptr<WorkerProcess> spawn() {
    auto w = spawn_worker_process(kWorkerExe);
    EXPECT_TRUE(w);
    return w ? std::move(*w) : nullptr;
  }

  static WorkerResponse call(WorkerProcess& worker, const WorkerRequest& req) {
    const auto body = encode_worker_request(req);
    auto reply = call_worker(worker, body, std::chrono::seconds(120));
    EXPECT_TRUE(reply) << (reply ? "" : reply.error());
    return reply ? std::move(*reply) : WorkerResponse{};
  }

  // A resource folder like the real one, with the given model file replaced
  // (none: left out).
  fs::path resources_with(const char* file, std::optional<std::string> content) {
    const auto dir = home_ / "resources";
    fs::create_directories(dir / "models");
    for (const char* lib : {"libpdfium.so", "libonnxruntime.so.1"})
      fs::create_symlink(resources_ / lib, dir / lib);
    for (const char* name :
         {"pp-ocrv6_small_det.onnx", "pp-ocrv6_small_rec.onnx", "ppocrv6_dict.txt"}) {
      if (std::string_view(name) != file) {
        fs::create_symlink(resources_ / "models" / name, dir / "models" / name);
      } else if (content) {
        std::ofstream(dir / "models" / name, std::ios::binary) << *content;
      }
    }
    return dir;
  }

  fs::path resources_;
  marl_testing::TempDir home_;
  marl_testing::ScopedEnv env_;
};

const response::Error* as_error(const WorkerResponse& r) {
  return std::get_if<response::Error>(&r);
}

TEST_F(OcrRequest, ReadsScannedPagesIntoTextAndWordBoxes) {
  marl_testing::TempDir dir;
  const auto fixture = marl_testing::make_scanned_pdf(dir.path());
  auto worker = spawn();
  ASSERT_TRUE(worker);

  // Page 0 and pages past the end are skipped; the others come back in
  // request order.
  const WorkerResponse reply =
      call(*worker, request::Ocr{fixture.scanned_pdf, {0, 4, 99, 1}, 150.0f, {}});
  const auto* done = std::get_if<response::OcrDone>(&reply);
  ASSERT_TRUE(done) << (as_error(reply) ? as_error(reply)->message : "other reply");
  ASSERT_EQ(done->pages.size(), 2u);
  EXPECT_EQ(done->pages[0].page_num, 4u);
  EXPECT_EQ(done->pages[1].page_num, 1u);
  for (const auto& page : done->pages) {
    const auto& expected = fixture.pages[page.page_num - 1].text();
    EXPECT_LE(marl_testing::character_error_rate(expected, page.text), 0.03)
        << "page " << page.page_num << "\nexpected: " << expected << "\nread:     " << page.text;
    std::string joined;
    for (const auto& w : page.words) {
      if (!joined.empty()) joined += ' ';
      joined += w.text;
      EXPECT_LE(0.0f, w.rect.x0);
      EXPECT_LT(w.rect.x0, w.rect.x1);
      EXPECT_LE(w.rect.x1, 1.0f);
      EXPECT_LE(0.0f, w.rect.y0);
      EXPECT_LT(w.rect.y0, w.rect.y1);
      EXPECT_LE(w.rect.y1, 1.0f);
    }
    EXPECT_EQ(joined, page.text);
  }
  // The first line of prose sits near the top margin (72 of 842 points).
  ASSERT_FALSE(done->pages[1].words.empty());
  EXPECT_NEAR(done->pages[1].words.front().rect.y0, 72.0 / 842.0, 0.03);

  // The engine ended on the CPU after a guarded GPU try, which recorded 2.
  std::ifstream attempts(home_ / "data" / "MarlPdf" / "data" / "ocr-gpu-attempts");
  std::string content;
  std::getline(attempts, content);
  EXPECT_EQ(content.substr(content.find(' ')), " 2");
}

// The stored word boxes are one per word: what the viewer highlights and the
// figure pass groups into regions is a word, not a whole line.
TEST_F(OcrRequest, EachWordGetsABoxOfItsOwn) {
  marl_testing::TempDir dir;
  const auto fixture = marl_testing::make_scanned_pdf(dir.path());
  auto worker = spawn();
  ASSERT_TRUE(worker);
  const WorkerResponse reply = call(*worker, request::Ocr{fixture.scanned_pdf, {2}, 150.0f, {}});
  const auto* done = std::get_if<response::OcrDone>(&reply);
  ASSERT_TRUE(done) << (as_error(reply) ? as_error(reply)->message : "other reply");
  ASSERT_EQ(done->pages.size(), 1u);
  const auto& page = done->pages[0];

  std::size_t printed = 0;
  for (const auto& line : fixture.pages[1].lines)
    printed += static_cast<std::size_t>(std::count(line.begin(), line.end(), ' ')) + 1;
  EXPECT_NEAR(static_cast<double>(page.words.size()), static_cast<double>(printed),
              0.02 * static_cast<double>(printed))
      << page.text;
  for (std::size_t i = 0; i < page.words.size(); ++i) {
    const auto& w = page.words[i];
    EXPECT_EQ(w.text.find(' '), std::string::npos) << w.text;
    // A word printed on 11-point lines at 150 dpi is at most a line high.
    EXPECT_LT(w.rect.y1 - w.rect.y0, 24.0f / 842.0f) << w.text;
    if (i == 0) continue;
    const auto& before = page.words[i - 1];
    const bool same_line = w.rect.y0 < before.rect.y1 && before.rect.y0 < w.rect.y1;
    if (same_line) {
      EXPECT_GE(w.rect.x0, before.rect.x1) << before.text << " / " << w.text;
    }
  }
}

// A scan of two columns reads the left column, then the right, as the page
// does: a line of one column is followed by the next line of that column, in
// the text and in the order of the words, which the text is made of.
TEST_F(OcrRequest, TwoColumnsReadOneAfterTheOther) {
  marl_testing::TempDir dir;
  const auto scan = marl_testing::make_two_column_scan(dir.path());
  auto worker = spawn();
  ASSERT_TRUE(worker);
  const WorkerResponse reply = call(*worker, request::Ocr{scan.scanned_pdf, {1}, 150.0f, {}});
  const auto* done = std::get_if<response::OcrDone>(&reply);
  ASSERT_TRUE(done && done->pages.size() == 1)
      << (as_error(reply) ? as_error(reply)->message : "no page read");
  const auto& page = done->pages[0];
  const std::string expected = scan.pages[0].text();
  EXPECT_LE(marl_testing::character_error_rate(expected, page.text), 0.03)
      << "expected: " << expected << "\nread:     " << page.text;
  std::string joined;
  for (const auto& w : page.words) {
    if (!joined.empty()) joined += ' ';
    joined += w.text;
  }
  EXPECT_EQ(joined, page.text);
}

// The words real scans read as, kept in real_scan_words.txt beside this file:
// a page of the TeX documentation of every kind the OCR benchmark reads
// (prose, a manual whose fonts carry no Unicode, two columns, code, tables,
// small print), scanned at 150 dpi in grey. Work that only makes OCR faster
// must leave every word and its box as it was. A change that reads better
// writes the file anew with MARL_WRITE_REAL_SCAN_WORDS=1 and shows the
// difference in its commit.
TEST_F(OcrRequest, RealScansReadAsTheyDidBefore) {
  struct Page {
    const char* doc;
    int page;
  };
  const Page pages[] = {
      {"latex/base/usrguide.pdf", 3},  {"latex/tikz-ladder/tikz-ladder-doc.pdf", 2},
      {"latex/base/ltnews35.pdf", 2},  {"latex/base/source2e.pdf", 300},
      {"latex/booktabs/booktabs.pdf", 4}, {"latex/memoir/memman.pdf", 600},
  };
  const fs::path kept = fs::path(MARL_SOURCE_DIR) / "marl-core/src/worker/real_scan_words.txt";
  // The file: a line "== DOCUMENT PAGE" before each page's words, then one
  // line per word: its box (page fractions, four decimals) and its text.
  std::map<std::string, std::vector<std::string>> expected;
  {
    std::ifstream in(kept);
    std::string line, key;
    while (std::getline(in, line)) {
      if (line.starts_with("== ")) {
        key = line.substr(3);
        expected[key];
      } else if (!key.empty()) {
        expected[key].push_back(line);
      }
    }
  }
  const bool write = std::getenv("MARL_WRITE_REAL_SCAN_WORDS") != nullptr;
  if (!write) ASSERT_FALSE(expected.empty()) << "cannot read " << kept;

  marl_testing::TempDir dir;
  auto worker = spawn();
  ASSERT_TRUE(worker);
  std::string written;
  int read = 0;
  for (const auto& p : pages) {
    const auto pdf = marl_testing::texlive_doc(p.doc);
    if (!pdf) continue;
    const std::string key = fmt::format("{} {}", p.doc, p.page);
    const auto scan = dir / fmt::format("scan-{}.pdf", read);
    marl_testing::scan_pdf_page(*pdf, p.page, scan);
    const WorkerResponse reply = call(*worker, request::Ocr{scan, {1}, 150.0f, {}});
    const auto* done = std::get_if<response::OcrDone>(&reply);
    ASSERT_TRUE(done && done->pages.size() == 1)
        << key << ": " << (as_error(reply) ? as_error(reply)->message : "no page read");
    ++read;
    std::vector<std::string> got;
    for (const auto& w : done->pages[0].words)
      got.push_back(fmt::format("{:.4f} {:.4f} {:.4f} {:.4f} {}", w.rect.x0, w.rect.y0, w.rect.x1,
                                w.rect.y1, w.text));
    written += "== " + key + "\n";
    for (const auto& g : got) written += g + "\n";
    if (write) continue;

    const auto it = expected.find(key);
    ASSERT_NE(it, expected.end()) << key << " is not in " << kept;
    const auto& want = it->second;
    // Words compare exactly; boxes to a tenth of a percent of the page.
    auto split = [](const std::string& line) {
      std::istringstream in(line);
      std::array<float, 4> box{};
      in >> box[0] >> box[1] >> box[2] >> box[3];
      std::string text;
      in.get();
      std::getline(in, text);
      return std::pair{box, text};
    };
    std::string differences;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < std::max(want.size(), got.size()) && shown < 12; ++i) {
      const std::string a = i < want.size() ? want[i] : "(none)";
      const std::string b = i < got.size() ? got[i] : "(none)";
      bool same = i < want.size() && i < got.size();
      if (same) {
        const auto [wa, ta] = split(a);
        const auto [wb, tb] = split(b);
        same = ta == tb;
        for (int k = 0; k < 4 && same; ++k) same = std::fabs(wa[k] - wb[k]) <= 0.001f;
      }
      if (!same) {
        differences += fmt::format("  word {}: was \"{}\", now \"{}\"\n", i, a, b);
        ++shown;
      }
    }
    EXPECT_TRUE(differences.empty())
        << key << ": " << want.size() << " words before, " << got.size() << " now\n"
        << differences;
  }
  if (read == 0) GTEST_SKIP() << "the TeX documentation is not unpacked (scripts/setup)";
  if (write) std::ofstream(kept, std::ios::binary) << written;
}

TEST_F(OcrRequest, RegionsAreReadAndPlacedOnThePage) {
  marl_testing::TempDir dir;
  const auto fixture = marl_testing::make_scanned_pdf(dir.path());
  auto worker = spawn();
  ASSERT_TRUE(worker);
  // The lower half of the table page only.
  const records::NormRect lower{0.0f, 0.25f, 1.0f, 0.5f};
  const WorkerResponse reply =
      call(*worker, request::Ocr{fixture.scanned_pdf, {4}, 150.0f, {lower}});
  const auto* done = std::get_if<response::OcrDone>(&reply);
  ASSERT_TRUE(done) << (as_error(reply) ? as_error(reply)->message : "other reply");
  ASSERT_EQ(done->pages.size(), 1u);
  ASSERT_FALSE(done->pages[0].words.empty());
  for (const auto& w : done->pages[0].words) {
    EXPECT_GE(w.rect.y0, 0.25f - 1e-4f) << w.text;
    EXPECT_LE(w.rect.y1, 0.5f + 1e-4f) << w.text;
  }
  EXPECT_EQ(done->pages[0].text.find("Month"), std::string::npos)
      << "the header row lies above the region";
}

TEST_F(OcrRequest, FileAndModelFailuresAreErrorRepliesAndTheWorkerCarriesOn) {
  marl_testing::TempDir dir;
  std::ofstream(dir / "not-a.pdf") << "plain text, not a PDF";
  struct Case {
    const char* name;
    const char* broken_file;             // model file to break, or nullptr
    std::optional<std::string> content;  // its content; none: missing
    fs::path pdf;
    std::string message_prefix;
    bool transient;
    std::string second_message_prefix;  // the next request of the same worker
  };
  const std::vector<Case> cases = {
      {"missing dictionary", "ppocrv6_dict.txt", std::nullopt, dir / "not-a.pdf",
       "OCR unavailable: OCR models not found in ", true,
       "OCR unavailable: OCR initialization previously failed"},
      {"corrupt recognition model", "pp-ocrv6_small_rec.onnx", "garbage", dir / "not-a.pdf",
       "OCR unavailable: unsupported recognition model", true,
       "OCR unavailable: unsupported recognition model"},
      {"corrupt detection model", "pp-ocrv6_small_det.onnx", "garbage", dir / "not-a.pdf",
       "OCR unavailable: Failed to create detection predictor: ", true,
       "OCR unavailable: Failed to create detection predictor: "},
      {"missing file", nullptr, std::nullopt, dir / "missing.pdf",
       "Failed to open file for OCR: ", true, "Failed to open file for OCR: "},
      {"not a PDF", nullptr, std::nullopt, dir / "not-a.pdf", "Failed to load PDF for OCR: ", false,
       "Failed to load PDF for OCR: "},
  };
  for (const auto& c : cases) {
    fs::remove_all(home_ / "resources");
    env_.set("MARLPDF_RESOURCE_DIR", c.broken_file
                                         ? resources_with(c.broken_file, c.content).string()
                                         : resources_.string());
    auto worker = spawn();
    ASSERT_TRUE(worker) << c.name;
    for (const auto& want : {c.message_prefix, c.second_message_prefix}) {
      const WorkerResponse reply = call(*worker, request::Ocr{c.pdf, {1}, 150.0f, {}});
      const auto* error = as_error(reply);
      ASSERT_TRUE(error) << c.name;
      EXPECT_EQ(error->message.rfind(want, 0), 0u) << c.name << ": " << error->message;
      EXPECT_EQ(error->transient, c.transient) << c.name;
      EXPECT_FALSE(error->encrypted) << c.name;
    }
  }
}

#ifdef MARL_FAILING_READS_FS
// The bytes of the first image stream's data in `pdf`: [begin, end).
std::pair<std::uint64_t, std::uint64_t> first_image_data(const fs::path& pdf) {
  std::ifstream in(pdf, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = bytes.find("/Subtype /Image");
  EXPECT_NE(at, std::string::npos);
  at = bytes.find("stream", at);
  at += 6;
  if (bytes.compare(at, 2, "\r\n") == 0) at += 2; else at += 1;
  const std::size_t end = bytes.find("endstream", at);
  EXPECT_NE(end, std::string::npos);
  return {at, end};
}
#endif

// A file whose bytes cannot all be read (a failing disk, a share gone away)
// is a read error, worth another try, in every request that reads it
// through PDFium: never a blank page read as no words, a page without its
// picture, or a document without its facts. A request that never needs the
// failing bytes is answered as ever.
TEST_F(OcrRequest, BytesThatCannotBeReadAreAReadErrorOfEveryRequestThatNeedsThem) {
#ifndef MARL_FAILING_READS_FS
  GTEST_SKIP() << "libfuse3 is not installed: no file system whose reads fail";
#else
  marl_testing::TempDir dir;
  const auto fixture = marl_testing::make_scanned_pdf(dir.path());
  marl_testing::DocSpec described;
  described.pages.push_back(marl_testing::text_page({"A page of text"}));
  described.info["Author"] = "Ada";
  described.outline.push_back({"Start", 1});
  const fs::path text_pdf = marl_testing::write_pdf(dir / "text.pdf", described);
  const auto image = first_image_data(fixture.scanned_pdf);
  const std::uint64_t third = (image.second - image.first) / 3;
  const fs::path mnt = dir / "mnt";
  auto worker = spawn();
  ASSERT_TRUE(worker);

  const std::string kReadError = "Failed to read PDF file: Input/output error";
  const auto read_error = [&](const WorkerResponse& reply, const char* what) {
    const auto* e = as_error(reply);
    ASSERT_TRUE(e) << what << ": answered as if read";
    EXPECT_EQ(e->message, kReadError) << what;
    EXPECT_TRUE(e->transient) << what;
    EXPECT_FALSE(e->encrypted) << what;
  };
  {
    // Only the middle of the scan's picture fails.
    FailingReadsMount mount(mnt, fixture.scanned_pdf, image.first + third, image.first + 2 * third);
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a FUSE file system here";
    read_error(call(*worker, request::Ocr{mount.file(), {1}, 150.0f, {}}), "OCR of the page");
    read_error(call(*worker, request::Ocr{mount.file(), {1}, 150.0f, {{0.1f, 0.1f, 0.9f, 0.9f}}}),
               "OCR of a region");
    read_error(call(*worker, request::Render{mount.file(), 1, 72.0f, 800.0f, {}, false}),
               "render");
    read_error(call(*worker, request::Extract{mount.file()}), "extract");
    // PDFium reads a page's pictures as it loads the page.
    read_error(call(*worker, request::Words{mount.file(), 1}), "words of the page");
    const WorkerResponse outline = call(*worker, request::Outline{mount.file()});
    EXPECT_TRUE(std::get_if<response::Outline>(&outline)) << "the outline needs no page";
  }
  {
    // Every byte past the header fails: the document itself is unreadable.
    FailingReadsMount mount(mnt, text_pdf, 16);
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a FUSE file system here";
    read_error(call(*worker, request::Words{mount.file(), 1}), "words");
    read_error(call(*worker, request::Outline{mount.file()}), "outline");
    read_error(call(*worker, request::ReadInfo{{mount.file()}}), "document facts");
    read_error(call(*worker, request::Render{mount.file(), 1, 72.0f, 800.0f, {}, false}),
               "render");
    read_error(call(*worker, request::Ocr{mount.file(), {1}, 150.0f, {}}), "OCR");
  }
  // The same bytes, read through, are read.
  const WorkerResponse done = call(*worker, request::Ocr{fixture.scanned_pdf, {1}, 150.0f, {}});
  ASSERT_TRUE(std::get_if<response::OcrDone>(&done));
  EXPECT_FALSE(std::get<response::OcrDone>(done).pages.empty());
  const WorkerResponse outline = call(*worker, request::Outline{text_pdf});
  ASSERT_TRUE(std::get_if<response::Outline>(&outline));
  EXPECT_EQ(std::get<response::Outline>(outline).entries.size(), 1u);
#endif
}

}  // namespace
}  // namespace marl_core::worker
