#include "content/extracted_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <utility>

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

// Words of two text columns (left from x 0.1, right from x 0.5), stored
// row by row across the page as a reading listed them before: each row holds
// a line of the left column, then the same line of the right.
std::vector<OcrWordBox> two_columns_row_by_row(const std::vector<std::string>& left,
                                               const std::vector<std::string>& right) {
  std::vector<OcrWordBox> out;
  for (std::size_t row = 0; row < left.size(); ++row) {
    const float y = 0.1f + 0.02f * static_cast<float>(row);
    for (const auto& [x0, line] : {std::pair{0.1f, left[row]}, std::pair{0.5f, right[row]}}) {
      float x = x0;
      std::istringstream in(line);
      for (std::string word; in >> word;) {
        const float w = 0.006f * static_cast<float>(word.size());
        out.push_back({word, {x, y, x + w, y + 0.012f}});
        x += w + 0.0025f;
      }
    }
  }
  return out;
}

// What an earlier reading carries is carded again from its words as they
// read, and the words are kept in that order: a page's two columns read one
// after the other, whatever order the words were stored in.
TEST(ExtractedFileRowsTest, CarriedWordsReadAsThePageDoes) {
  const std::vector<std::string> left = {"the left column starts here, and it goes",
                                         "on in its second line, the way prose does"};
  const std::vector<std::string> right = {"the right column starts here, and it goes",
                                          "on in a second line of its own, as they do"};
  const std::vector<OcrWordBox> stored = two_columns_row_by_row(left, right);
  std::string read;
  for (const auto& line : {left[0], left[1], right[0], right[1]})
    read += (read.empty() ? "" : " ") + line;
  std::string row_by_row;
  for (const auto& w : stored) row_by_row += (row_by_row.empty() ? "" : " ") + w.text;
  const std::vector<OcrWordBox> noise = {{"~", {0.1f, 0.1f, 0.11f, 0.11f}}};

  std::vector<records::ExtractedPage> pages = {
      {1, "", true}, {2, "", true}, {3, "a page of its own text", false}};
  EarlierOcr earlier;
  earlier.pages[1] = CarriedPage{true, row_by_row, records::encode_word_box_list(stored)};
  earlier.pages[2] = CarriedPage{true, "kept before", records::encode_word_box_list(noise)};
  earlier.pages[3] = CarriedPage{false, "", records::encode_word_box_list(stored)};
  const ExtractedFileRows rows =
      extracted_file_rows(analyse_extraction(std::move(pages), {}), earlier, {});

  ASSERT_EQ(rows.pages.size(), 3u);
  EXPECT_EQ(rows.pages[0].card.body, read);
  ASSERT_TRUE(rows.pages[0].ocr_boxes_blob);
  auto words = records::read_word_box_list(*rows.pages[0].ocr_boxes_blob);
  ASSERT_TRUE(words);
  std::string in_order;
  for (const auto& w : *words) in_order += (in_order.empty() ? "" : " ") + w.text;
  EXPECT_EQ(in_order, read);
  EXPECT_TRUE(std::is_permutation(words->begin(), words->end(), stored.begin(), stored.end()));
  // A reading of noise never took the page's text: the text stays.
  EXPECT_EQ(rows.pages[1].card.body, "kept before");
  // The words a native page gained follow it in the same order.
  ASSERT_TRUE(rows.pages[2].ocr_boxes_blob);
  EXPECT_EQ(*rows.pages[2].ocr_boxes_blob, *rows.pages[0].ocr_boxes_blob);
  EXPECT_TRUE(rows.pages[2].card.body.starts_with("a page of its own text\nthe\nleft\ncolumn"))
      << rows.pages[2].card.body;
  EXPECT_TRUE(rows.queue.empty());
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
