// The page words of a viewer side through the real interactive worker on
// generated PDFs: where they come from, when the side's copy of them holds,
// and what a failed read leaves.

#include "controller/viewer/page_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "controller/viewer/viewer_open.h"
#include "testing/log_capture.h"
#include "testing/pdf_fixtures.h"
#include "testing/temp_dir.h"
#include "testing/viewer_side_fixture.h"

namespace marlpdf::controller {
namespace {

namespace fs = std::filesystem;
namespace records = marl_core::records;

class PageWords : public marl_testing::ViewerSideFixture {
 protected:
  static bool holds(const stage::PageWords& words, const std::string& word) {
    return words && std::ranges::any_of(*words, [&](const auto& w) { return w.text == word; });
  }
  static std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Opens `r` on side 0 without waiting for its frame: the side's request
  // is what the words are kept for.
  void open(const ViewerPageRequest& r) { open_page_in_viewer(h(), *api_, 0, r); }
};

// Its stored OCR words are a scanned page's words: the worker is not asked,
// so a file the worker could not read changes nothing.
TEST_F(PageWords, AFullyOcredPageNeverAsksTheWorker) {
  marl_testing::LogCapture log("marlpdf::controller::stage");
  ViewerPageRequest scan = request(home_.library() / "gone-scan.pdf", 21, 1);
  scan.highlight_words = std::vector<records::OcrWordBox>{{"Relay", {0.1f, 0.1f, 0.2f, 0.12f}}};
  scan.highlight_words_flag = false;
  open(scan);
  const auto words = stage::read_page_words(h(), 0, scan);
  ASSERT_TRUE(words);
  EXPECT_EQ(*words, *scan.highlight_words);
  EXPECT_EQ(log.count("warning failed to read page words"), 0);

  // A text page with OCRed pictures does ask: its own words come first.
  const fs::path path = manual("pictures.pdf", "with a photo");
  ViewerPageRequest text = request(path, 22, 1);
  text.highlight_words = std::vector<records::OcrWordBox>{{"photo-ocr", {0.5f, 0.5f, 0.6f, 0.52f}}};
  text.highlight_words_flag = true;
  open(text);
  const auto both = stage::read_page_words(h(), 0, text);
  ASSERT_TRUE(both);
  ASSERT_GT(both->size(), 1u);
  EXPECT_EQ(both->front().text, "Relay");
  EXPECT_EQ(both->back().text, "photo-ocr");
}

// Kept while the file is unchanged; a file changed on disk is read again.
TEST_F(PageWords, AChangedFileIsReadAgain) {
  const fs::path path = manual("changing.pdf", "first edition");
  const ViewerPageRequest r = request(path, 23, 1);
  open(r);
  const auto first = stage::read_page_words(h(), 0, r);
  ASSERT_TRUE(holds(first, "first"));
  EXPECT_EQ(stage::read_page_words(h(), 0, r), first) << "the side's copy, not a new read";

  manual("changing.pdf", "second and longer edition");
  const auto second = stage::read_page_words(h(), 0, r);
  EXPECT_TRUE(holds(second, "second"));
  EXPECT_FALSE(holds(second, "first"));
}

// A read that failed is not kept: with the file as it was (same size, same
// time) fixed, the next read asks the worker again and gets the words.
TEST_F(PageWords, AFailedReadIsNotKept) {
  const fs::path path = manual("flaky.pdf", "steady words");
  const std::string good = bytes_of(path);
  const auto stamp = fs::last_write_time(path);
  marl_testing::write_file_bytes(path, std::string(good.size(), 'x'));
  fs::last_write_time(path, stamp);
  const ViewerPageRequest r = request(path, 24, 1);
  open(r);

  marl_testing::LogCapture log("marlpdf::controller::stage");
  const auto failed = stage::read_page_words(h(), 0, r);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->empty());
  EXPECT_EQ(log.count("warning failed to read page words"), 1);

  marl_testing::write_file_bytes(path, good);
  fs::last_write_time(path, stamp);
  EXPECT_TRUE(holds(stage::read_page_words(h(), 0, r), "steady"));
}

}  // namespace
}  // namespace marlpdf::controller
