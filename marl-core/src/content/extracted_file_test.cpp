#include "content/extracted_file.h"

#include <gtest/gtest.h>

namespace marl_core::content {
namespace {

using records::OcrWordBox;

TEST(AppendOcrWordsTest, AddsEachWordOnItsOwnLine) {
  EXPECT_EQ(append_ocr_words("body", {}), "body");
  const std::vector<OcrWordBox> words = {{"one", {}}, {"two", {}}};
  EXPECT_EQ(append_ocr_words("body", words), "body\none\ntwo");
  EXPECT_EQ(append_ocr_words("", words), "\none\ntwo");
}

// Which pages a file's queue rows name, whole ("W") or by picture areas
// ("R"), for pages 1 (native), 2 (needs OCR), 3 (carried OCR text), 4
// (native with carried picture words) and 5 (native).
TEST(ExtractedFileRowsTest, PictureAreasQueueNativePagesWithoutWordsOnce) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> region_pages;  // one area list per entry, in order
    bool stale;
    std::string queue;
  };
  const Case cases[] = {
      {"no areas", {}, false, "2W"},
      {"a native page", {1}, false, "2W 1R"},
      {"a page queued whole", {2}, false, "2W"},
      {"carried OCR text", {3}, false, "2W"},
      {"carried picture words", {4}, false, "2W"},
      {"a page that does not exist", {9}, false, "2W"},
      {"the first list of a page wins", {5, 5, 1}, false, "2W 5R 1R"},
      {"stale OCR text is read again whole", {3}, true, "2W 3W"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<records::ExtractedPage> pages = {{1, "first page", false},
                                                 {2, "", true},
                                                 {3, "", true},
                                                 {4, "fourth page", false},
                                                 {5, "fifth page", false}};
    EarlierOcr earlier;
    earlier.stale = c.stale;
    earlier.pages[3] = CarriedPage{true, "recognised words", records::encode_word_box_list({})};
    earlier.pages[4] =
        CarriedPage{false, "fourth page",
                    records::encode_word_box_list(std::vector<OcrWordBox>{{"Label", {}}})};
    std::vector<records::PageRegions> regions;
    for (std::uint32_t n : c.region_pages) regions.push_back({n, {{0.1f, 0.1f, 0.5f, 0.5f}}});

    const ExtractedFileRows rows =
        extracted_file_rows(analyse_extraction(std::move(pages), {}), earlier, regions);

    std::string queue;
    for (const OcrQueueRow& row : rows.queue) {
      if (!queue.empty()) queue += ' ';
      queue += std::to_string(row.page_num) + (row.regions ? "R" : "W");
      if (row.regions) {
        EXPECT_EQ(*row.regions, records::encode_norm_rect_list(
                                    std::vector<records::NormRect>{{0.1f, 0.1f, 0.5f, 0.5f}}));
      }
    }
    EXPECT_EQ(queue, c.queue);
    ASSERT_EQ(rows.pages.size(), 5u);
    EXPECT_TRUE(rows.pages[2].from_ocr);
    EXPECT_NE(rows.pages[2].card.body.find("recognised words"), std::string::npos);
    EXPECT_FALSE(rows.pages[3].from_ocr);
    EXPECT_NE(rows.pages[3].card.body.find("Label"), std::string::npos);
  }
}

// Glyphs mapped to control characters never reach a stored text: not the
// page text, nor the section headings taken from the outline.
TEST(AnalyseExtractionTest, StoresNoControlCharacters) {
  std::vector<records::ExtractedPage> pages = {{1, "Intro\x01" "duction\tand\x1F more\nlines", false}};
  const std::vector<records::OutlineEntry> outline = {{"Chap\x02ter\r one", 1, 0}};
  const ExtractionAnalysis a = analyse_extraction(std::move(pages), outline);
  ASSERT_EQ(a.texts.size(), 1u);
  EXPECT_EQ(a.texts[0].second, "Intro duction\tand  more\nlines");
  ASSERT_EQ(a.doc.cards.size(), 1u);
  for (char ch : a.doc.cards[0].context + a.doc.cards[0].body) {
    const auto b = static_cast<unsigned char>(ch);
    EXPECT_TRUE(b >= 0x20 || b == '\t' || b == '\n') << static_cast<int>(b);
  }
  EXPECT_NE(a.doc.cards[0].context.find("Chap ter"), std::string::npos) << a.doc.cards[0].context;
}

}  // namespace
}  // namespace marl_core::content
