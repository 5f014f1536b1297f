// The PDF requests answered by a real `marlpdf --worker` process.

#include "worker/pdf_handlers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <span>
#include <sstream>

#include "mem/process_memory.h"
#include "testing/pdf_fixtures.h"
#include "testing/temp_dir.h"
#include "worker/worker_process.h"

namespace marl_core::worker {
namespace {

using marl_testing::DocSpec;

const std::filesystem::path kWorkerExe = MARL_BINARY_DIR "/marlpdf";

// Gives each test its own worker process and its own folder with three files: a 7-page document,
// an encrypted copy of it and a file that is not a PDF. Tests send requests through call() when
// they expect an Error and through reply() when they expect success.
class PdfRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The worker finds libpdfium.so beside itself; the variable says the same.
    ::setenv("MARLPDF_RESOURCE_DIR", MARL_BINARY_DIR, 1);
    // Started after the variable is set, because a child process receives its environment when it
    // starts.
    auto w = spawn_worker_process(kWorkerExe);
    ASSERT_TRUE(w) << "cannot start " << kWorkerExe;
    worker_ = std::move(*w);

    DocSpec desc;
    // The second text line is the same on each page and holds "output" twice in different case,
    // which the render test counts on. The first line carries the page number, so a wrong page
    // shows up in the words.
    for (int i = 1; i <= 7; ++i) {
      desc.pages.push_back(marl_testing::text_page({"Page " + std::to_string(i) + " of the manual",
                                                    "Output voltage and output current limits"}));
    }
    desc.info = {{"Title", "Manual"}, {"Author", "Writer"}, {"CreationDate", "D:2024"}};
    // "Limits" is nested under "Start", so the outline tests cover depth as well as order.
    desc.outline = {{"Start", 1, false, {{"Limits", 3, false, {}}}}, {"End", 7, true, {}}};
    doc_ = marl_testing::write_pdf(dir_ / "manual.pdf", desc);
    // Built from the document just written, so that one has to exist first.
    locked_ = marl_testing::write_encrypted_pdf(doc_, dir_ / "locked.pdf");
    junk_ = marl_testing::write_not_a_pdf(dir_ / "junk.pdf");
  }

  // A transport failure or a wait over 60 seconds fails the test here. The substitute Error lets
  // the caller carry on without a special case.
  WorkerResponse call(const WorkerRequest& req) {
    auto r = call_worker(*worker_, encode_worker_request(req), std::chrono::seconds(60));
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : WorkerResponse{response::Error{"no reply", false, false}};
  }

  // Unwraps a success reply of type T. An Error is recorded as a test failure with its message,
  // and an empty T is returned so the caller's own checks still run.
  template <typename T>
  T reply(const WorkerRequest& req) {
    WorkerResponse r = call(req);
    if (auto* e = std::get_if<response::Error>(&r)) ADD_FAILURE() << e->message;
    return std::holds_alternative<T>(r) ? std::get<T>(r) : T{};
  }

  // Declared before worker_, so it is destroyed after it: the worker handle goes first, then the
  // folder whose files it was reading.
  marl_testing::TempDir dir_;
  std::unique_ptr<WorkerProcess> worker_;
  std::filesystem::path doc_, locked_, junk_;
};

TEST_F(PdfRequestTest, ExtractGivesPagesFactsAndOutline) {
  auto r = reply<response::Extracted>(request::Extract{doc_});
  EXPECT_EQ(r.page_count, 7u);
  // An ASSERT, because pages[2] is indexed below and would be out of range on a short reply.
  ASSERT_EQ(r.pages.size(), 7u);
  EXPECT_EQ(r.pages[2].page_num, 3u);
  EXPECT_NE(r.pages[2].text.find("Output voltage"), std::string::npos);
  EXPECT_FALSE(r.encrypted);
  EXPECT_EQ(r.info.title, "Manual");
  // "D:2024" has no month, day or time, so it means 1 January 2024, 00:00 UTC: 19723 days * 86400
  // = 1704067200.
  EXPECT_EQ(r.info.created_secs, 1704067200);
  // The tree arrives flattened in reading order as title, page and depth; "Limits" has depth 1 as
  // a child of "Start".
  EXPECT_EQ(r.outline,
            (std::vector<records::OutlineEntry>{{"Start", 1, 0}, {"Limits", 3, 1}, {"End", 7, 0}}));
}

TEST_F(PdfRequestTest, RenderDrawsThePageAndMarksTheTerms) {
  // 144 dpi would give 1224 x 1584 pixels, so the limit of 800 decides: 800 / 792 * 612 is about
  // 618.2, hence a width of 618.
  auto r = reply<response::Rendered>(request::Render{doc_, 2, 144, 800, {"output", "  "}, false});
  EXPECT_EQ(r.width, 618u);
  EXPECT_EQ(r.height, 800u);
  // Four bytes per pixel and no row padding.
  EXPECT_EQ(r.rgba.size(), 618u * 800 * 4);
  EXPECT_FLOAT_EQ(r.page_width_pts, 612);
  EXPECT_FLOAT_EQ(r.page_height_pts, 792);
  EXPECT_EQ(r.page_count, 7u);
  // Case is ignored here, so "Output" and "output" both match; the blank term adds no box.
  EXPECT_EQ(r.native_boxes.size(), 2u);
  // At 72 dpi one point is one pixel and 5000 is never reached, so the width stays 612. Empty and
  // white-space terms must mark nothing, yet the page is still drawn.
  auto blank = reply<response::Rendered>(request::Render{doc_, 1, 72, 5000, {"", " \t"}, true});
  EXPECT_EQ(blank.width, 612u);
  EXPECT_TRUE(blank.native_boxes.empty());
  EXPECT_FALSE(blank.rgba.empty());
}

TEST_F(PdfRequestTest, RenderTermsAreCappedInAll) {
  // 4096 bytes of terms in all are served; one byte more is refused before
  // the page is even opened.
  auto r = reply<response::Rendered>(
      request::Render{doc_, 2, 72, 100, {std::string(4090, 'x'), "output"}, false});
  // 4090 + 6 bytes make exactly 4096, the largest total accepted.
  EXPECT_EQ(r.page_count, 7u);
  // "outputs" is one byte longer, 4090 + 7 = 4097. Neither term is too long alone, so this shows
  // that the sum is what counts.
  const WorkerResponse refused =
      call(request::Render{doc_, 2, 72, 100, {std::string(4090, 'x'), "outputs"}, false});
  // Compares the whole Error, so the exact message and both flags are pinned.
  EXPECT_EQ(refused, WorkerResponse(response::Error{
                         "Search terms too long to mark on the page (4097 bytes; at most 4096)",
                         false, false}));
}

TEST_F(PdfRequestTest, WordsAndOutlineOfAPage) {
  auto words = reply<response::Words>(request::Words{doc_, 4});
  ASSERT_GE(words.words.size(), 3u);
  EXPECT_EQ(words.words[0].text, "Page");
  EXPECT_EQ(words.words[1].text, "4");
  auto outline = reply<response::Outline>(request::Outline{doc_});
  // Three entries for two top-level items: the nested one is counted too.
  EXPECT_EQ(outline.entries.size(), 3u);
}

TEST_F(PdfRequestTest, ReadInfoAnswersEveryPathInOrder) {
  // A missing file and a file that is not a PDF keep their places as empty infos; neither turns
  // the reply into an Error.
  auto r = reply<response::Info>(request::ReadInfo{{doc_, dir_ / "missing.pdf", junk_}});
  ASSERT_EQ(r.infos.size(), 3u);
  EXPECT_EQ(r.infos[0].author, "Writer");
  EXPECT_EQ(r.infos[1], records::PdfInfo{});
  EXPECT_EQ(r.infos[2], records::PdfInfo{});
}

// One failing request and the Error expected for it. Just the start of the message is compared,
// since the rest may carry details from the system or PDFium.
struct ErrorCase {
  const char* name;
  WorkerRequest request;
  std::string prefix;
  bool encrypted;
  bool transient;
};

// Sends each case's request through `call` and checks that an Error with the
// case's message prefix and flags comes back.
template <typename Call>
void expect_errors(Call&& call, std::span<const ErrorCase> cases) {
  for (const auto& c : cases) {
    WorkerResponse r = call(c.request);
    auto* e = std::get_if<response::Error>(&r);
    // Leaves this helper at the first reply that is not an Error, as e is dereferenced below. The
    // calling test still runs on.
    ASSERT_TRUE(e) << c.name;
    EXPECT_TRUE(e->message.starts_with(c.prefix)) << c.name << ": " << e->message;
    EXPECT_EQ(e->encrypted, c.encrypted) << c.name;
    EXPECT_EQ(e->transient, c.transient) << c.name;
  }
}

TEST_F(PdfRequestTest, FailuresComeBackAsErrorsWithTheirFlags) {
  const auto missing = dir_ / "missing.pdf";
  // The flags differ by request as well as by file: the locked file is reported as encrypted by
  // Extract but not by the preview requests. A missing file is transient, while a bad page number
  // or a file that is not a PDF is not.
  const ErrorCase cases[] = {
      {"render page 0", request::Render{doc_, 0, 72, 100, {}, false}, "Page 0 out of bounds", false, false},
      {"render page 8 of 7", request::Render{doc_, 8, 72, 100, {}, false}, "Page 8 out of bounds", false, false},
      {"words page 9 of 7", request::Words{doc_, 9}, "Page 9 out of bounds", false, false},
      {"outline of a locked file", request::Outline{locked_}, "Failed to load PDF for preview: ", false, false},
      {"words of a locked file", request::Words{locked_, 1}, "Failed to load PDF for preview: ", false, false},
      {"render of a missing file", request::Render{missing, 1, 72, 100, {}, false},
       "Failed to open file for preview: ", false, true},
      {"outline of a text file", request::Outline{junk_}, "Failed to load PDF for preview: ", false, false},
      {"extract of a locked file", request::Extract{locked_}, "Pdfium open failed: ", true, false},
      {"extract of a text file", request::Extract{junk_}, "Pdfium open failed: ", false, false},
      {"extract of a missing file", request::Extract{missing}, "Failed to read PDF file: ", false, true},
  };
  expect_errors([this](const WorkerRequest& req) { return call(req); }, cases);
  // The worker is still serving after all of these.
  EXPECT_EQ(reply<response::Outline>(request::Outline{doc_}).entries.size(), 3u);
}

// Peak working set of a live process, from /proc/<pid>/status.
std::uint64_t peak_rss_bytes(pid_t pid) {
  // The process must still be running, since its /proc entry disappears with it.
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::stringstream text;
  text << in.rdbuf();
  return mem::parse_proc_kb_field(text.str(), "VmHWM").value_or(0);
}

TEST_F(PdfRequestTest, OnlyRegularFilesAreReadAndNeverWholeIntoMemory) {
  // A .pdf swapped for a FIFO after the walk (an open would wait for a
  // writer forever), a device that never ends, and a sparse 3 GB file.
  const auto fifo = dir_ / "fifo.pdf";
  // Nothing ever opens the FIFO for writing. Should the worker block on it, the 60-second limit in
  // call() turns the hang into a failure.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto sparse = dir_ / "sparse.pdf";
  // Creates the empty file first, because resize_file needs an existing one.
  std::ofstream(sparse).close();
  // Extends the file without writing data. The added range reads as zeros, so there is no PDF
  // header to find.
  std::filesystem::resize_file(sparse, 3'000'000'000ull);
  const ErrorCase cases[] = {
      {"extract of a FIFO", request::Extract{fifo}, "Failed to read PDF file: not a regular file",
       false, false},
      {"extract of /dev/zero", request::Extract{"/dev/zero"},
       "Failed to read PDF file: not a regular file", false, false},
      {"render of a FIFO", request::Render{fifo, 1, 72, 100, {}, false},
       "Failed to open file for preview: not a regular file", false, false},
      {"extract of a sparse 3 GB file", request::Extract{sparse}, "Pdfium open failed: not a PDF",
       false, false},
  };
  expect_errors([this](const WorkerRequest& req) { return call(req); }, cases);
  // The limit is 536870912 bytes, far below the 3000000000 of the sparse file, so loading it whole
  // would show. The peak also counts memory already freed, which is why it can be read after the
  // requests.
  EXPECT_LT(peak_rss_bytes(worker_->child_pid()), std::uint64_t{512} << 20);
  EXPECT_EQ(reply<response::Outline>(request::Outline{doc_}).entries.size(), 3u);
}

TEST_F(PdfRequestTest, WithoutPdfiumRequestsFailForNowAndEncryptedFilesAreStillKnown) {
  // A resource folder without libpdfium.so.
  marl_testing::TempDir empty;
  ::setenv("MARLPDF_RESOURCE_DIR", empty.path().c_str(), 1);
  // The variable points to the empty folder just for this start and is put back right after.
  auto bare = spawn_worker_process(kWorkerExe);
  ::setenv("MARLPDF_RESOURCE_DIR", MARL_BINARY_DIR, 1);
  ASSERT_TRUE(bare);
  // Replaces the worker from SetUp, so call() now talks to the one without PDFium. The fixture's
  // files are already written and stay usable.
  worker_ = std::move(*bare);
  // Failures to load the library are transient, as a later attempt may find it. The locked file
  // gets a lasting answer even without PDFium.
  const ErrorCase cases[] = {
      {"words", request::Words{doc_, 1}, "Pdfium unavailable: Failed to load Pdfium: ", false, true},
      {"words again: binding is tried anew", request::Words{doc_, 1}, "Pdfium unavailable: Failed to load Pdfium: ",
       false, true},
      {"read info", request::ReadInfo{{doc_}}, "Pdfium unavailable: ", false, true},
      {"extract of a locked file", request::Extract{locked_}, "PDF is password-protected or encrypted", true, false},
      {"extract of a plain file", request::Extract{doc_}, "Inspection failed (", false, true},
  };
  expect_errors([this](const WorkerRequest& req) { return call(req); }, cases);
}

}  // namespace
}  // namespace marl_core::worker
