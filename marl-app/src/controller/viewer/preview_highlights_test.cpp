// The focused match of a page opened from a hit: the word folding and the
// passage lookup as rules, and the passage put in front of the side's
// matches through the real interactive worker on generated PDFs (a text
// page whose passage runs across two lines with other case, accents and
// punctuation than the hit's text, and a scanned page with OCR words).

#include "controller/viewer/preview_highlights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "controller/viewer/page_words.h"
#include "controller/viewer/viewer_handlers.h"
#include "testing/pdf_fixtures.h"
#include "testing/qt/run_until.h"
#include "testing/viewer_side_fixture.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {
namespace {

namespace records = marl_core::records;
using marl_testing::run_until;

TEST(PreviewHighlightRules, FoldCaseForMatch) {
  struct Row {
    const char* word;
    const char* folded;
  };
  const Row rows[] = {
      {"Voltage,", "voltage"},
      {"3.3V", "33v"},
      {"ÜBER", "über"},
      {"ÉLAN", "élan"},
      {"Straße", "straße"},
      {"ΟΔΟΣ", "οδοσ"},                         // a capital sigma is always σ, also last
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},  // İ lower-cases to two characters
      {"ª½²µ", "ª½²µ"},                         // kept and unchanged below U+00C0
      {"«—»", ""},                              // punctuation only
      {"a\xFF"
       "b",
       "ab"},  // an ill-formed byte is dropped
      {"", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(fold_case_for_match(row.word), row.folded) << row.word;
}

records::OcrWordBox box(std::string text, float x0, float y0, float x1, float y1) {
  return {std::move(text), {x0, y0, x1, y1}};
}

// Words on one line, each 0.05 wide with a 0.01 gap, from x 0.1.
std::vector<records::OcrWordBox> line_of(const std::vector<std::string>& texts, float y) {
  std::vector<records::OcrWordBox> out;
  float x = 0.1f;
  for (const auto& t : texts) {
    out.push_back(box(t, x, y, x + 0.05f, y + 0.02f));
    x += 0.06f;
  }
  return out;
}

TEST(PreviewHighlightRules, LocateTextOnPage) {
  using Words = std::vector<records::OcrWordBox>;
  const Words datasheet =
      line_of({"The", "Max.", "supply", "voltage:", "5.5", "V", "is", "rated"}, 0.3f);
  // Two windows with two hits each ("alpha beta"): the earlier wins.
  const Words twice = line_of({"alpha", "beta", "x", "x", "x", "alpha", "beta"}, 0.5f);
  // "alpha" twice in a window counts once: 1 of 2 required hits.
  const Words repeated = line_of({"alpha", "alpha", "x"}, 0.5f);
  struct Row {
    const char* name;
    Words words;
    const char* text;
    std::optional<records::NormRect> found;
  };
  const Row rows[] = {
      // max, supply, voltage, 55 (w 4, "V" too short): 4 hits in a window of 8.
      {"datasheet", datasheet, "Max. supply voltage: 5.5 V",
       records::NormRect{0.16f, 0.3f, 0.39f, 0.32f}},
      {"three of four is enough", datasheet, "max supply current 5.5",
       records::NormRect{0.16f, 0.3f, 0.39f, 0.32f}},
      {"two of four is not", datasheet, "max supply current limit", std::nullopt},
      {"one usable word", datasheet, "voltage V", std::nullopt},
      {"no page words", {}, "supply voltage", std::nullopt},
      {"earlier of equal windows", twice, "Alpha BETA",
       records::NormRect{0.1f, 0.5f, 0.21f, 0.52f}},
      {"a repeated word counts once", repeated, "alpha gamma", std::nullopt},
  };
  for (const Row& row : rows) {
    const auto found = locate_text_on_page(row.words, row.text);
    ASSERT_EQ(found.has_value(), row.found.has_value()) << row.name;
    if (!found) continue;
    EXPECT_NEAR(found->x0, row.found->x0, 1e-5) << row.name;
    EXPECT_NEAR(found->y0, row.found->y0, 1e-5) << row.name;
    EXPECT_NEAR(found->x1, row.found->x1, 1e-5) << row.name;
    EXPECT_NEAR(found->y1, row.found->y1, 1e-5) << row.name;
  }
}

TEST(PreviewHighlightRules, TheSpanIsTheUnionOfItsBoxesOnThePage) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Across two lines: the union reaches the left margin of the second line.
  const std::vector<records::OcrWordBox> lines = {
      box("intro", 0.1f, 0.1f, 0.2f, 0.12f),    box("rated", 0.5f, 0.1f, 0.6f, 0.12f),
      box("coil", 0.62f, 0.1f, 0.7f, 0.12f),    box("current", 0.1f, 0.13f, 0.25f, 0.15f),
      box("drawn", 0.27f, 0.13f, 0.35f, 0.15f),
  };
  const auto across = locate_text_on_page(lines, "rated coil current drawn");
  ASSERT_TRUE(across);
  EXPECT_EQ(*across, (records::NormRect{0.1f, 0.1f, 0.7f, 0.15f}));

  // A coordinate that is not a number gives way; corners are ordered and
  // clamped to the page.
  const std::vector<records::OcrWordBox> odd = {box("first", nan, 0.9f, 0.3f, 1.2f),
                                                box("second", 0.5f, 0.95f, 0.2f, 0.96f)};
  const auto clamped = locate_text_on_page(odd, "first second");
  ASSERT_TRUE(clamped);
  EXPECT_EQ(*clamped, (records::NormRect{0.3f, 0.9f, 0.5f, 1.0f}));

  // One word is its box unchanged, even off the page.
  const std::vector<records::OcrWordBox> one = {box("solo", 0.9f, 0.9f, 1.1f, 1.05f),
                                                box("other", 0.1f, 0.1f, 0.2f, 0.2f)};
  EXPECT_EQ(locate_text_on_page(one, "solo solo"), one[0].rect);
}

// A passage of the stored text that holds a word hyphenated at a line end
// whole is found over both its parts.
TEST(PreviewHighlightRules, APassageOverAWordHyphenatedAtALineEnd) {
  const std::vector<records::OcrWordBox> words = {
      box("the", 0.1f, 0.1f, 0.15f, 0.12f),      box("Concrete", 0.16f, 0.1f, 0.3f, 0.12f),
      box("Math-", 0.31f, 0.1f, 0.4f, 0.12f),    box("ematics", 0.1f, 0.13f, 0.22f, 0.15f),
      box("book", 0.23f, 0.13f, 0.3f, 0.15f),    box("here", 0.1f, 0.2f, 0.15f, 0.22f),
  };
  EXPECT_EQ(locate_text_on_page(words, "Concrete Mathematics book"),
            (records::NormRect{0.1f, 0.1f, 0.4f, 0.15f}));
  EXPECT_EQ(locate_text_on_page(words, "the Mathematics"),
            (records::NormRect{0.1f, 0.1f, 0.4f, 0.15f}));
}

class PreviewHighlights : public marl_testing::ViewerSideFixture {
 protected:
  // A datasheet page whose passage "maximum supply voltage 5.5 V for élan
  // coils" runs over lines 2 and 3 in other case, accents and punctuation;
  // "remarks" stands two lines below it.
  std::filesystem::path datasheet() {
    marl_testing::DocSpec doc;
    doc.pages.push_back(marl_testing::text_page(
        {"General notes on relays", "Its MAXIMUM supply voltage:", "5,5 V for ÉLAN coils only.", "",
         "Other remarks follow below."}));
    return marl_testing::write_pdf(home_.library() / "datasheet.pdf", doc);
  }

  // The union of the boxes of the page words from `first` to `last`.
  static records::NormRect span(const std::vector<records::OcrWordBox>& words,
                                std::string_view first, std::string_view last) {
    std::optional<records::NormRect> out;
    bool inside = false;
    for (const auto& w : words) {
      inside = inside || w.text == first;
      if (!inside) continue;
      out = out ? records::NormRect{std::min(out->x0, w.rect.x0), std::min(out->y0, w.rect.y0),
                                    std::max(out->x1, w.rect.x1), std::max(out->y1, w.rect.y1)}
                : w.rect;
      if (w.text == last) break;
    }
    return *out;
  }

  static void expect_rect(const ui::HighlightRect& shown, const records::NormRect& r) {
    EXPECT_NEAR(shown.x, r.x0, 1e-5);
    EXPECT_NEAR(shown.y, r.y0, 1e-5);
    EXPECT_NEAR(shown.w, r.x1 - r.x0, 1e-5);
    EXPECT_NEAR(shown.h, r.y1 - r.y0, 1e-5);
  }
};

TEST_F(PreviewHighlights, TheHitsPassageAcrossTwoLinesComesFirst) {
  const auto path = datasheet();
  h().search->with([](SearchState& s) { s.query = "remarks"; });
  ViewerPageRequest hit = request(path, 11, 1);
  hit.highlight_text = "maximum Supply Voltage 5.5 V for élan coils";
  ASSERT_TRUE(show(hit));
  // The frame first shows the query's match; the passage follows once the
  // page's words are read.
  ASSERT_TRUE(run_until([&] { return api_->side(0)->record().match_rects.size() == 2; }));
  const ui::ViewerSideRecord r = api_->side(0)->record();

  const auto words = stage::read_page_words(h(), 0, hit);
  const records::NormRect passage = span(*words, "MAXIMUM", "coils");
  expect_rect(r.match_rects[0], passage);
  EXPECT_NEAR(passage.x0, 72 / 612.0f, 0.005f) << "the second line starts at the margin";
  EXPECT_GT(passage.y1 - passage.y0, 16 / 792.0f) << "two lines high";
  EXPECT_GT(r.match_rects[1].y, passage.y1) << "the query's match stays, second";
  EXPECT_EQ(r.current_match, 2) << "raised by the new page and again by the passage";

  // The same page at another zoom keeps the passage in front without
  // playing the sparkle again.
  api_->side(0)->write_fit(false);
  api_->side(0)->write_zoom(3.0f);
  const auto renders = tasks_->renders_sent();
  on_zoom_viewer_side(h(), *api_, 0, 3.0f);
  ASSERT_TRUE(run_until(
      [&] { return api_->side(0)->page_image_data().height() == 3300 && api_->side(0)->open(); }));
  EXPECT_EQ(tasks_->renders_sent(), renders + 1);
  const ui::ViewerSideRecord zoomed = api_->side(0)->record();
  ASSERT_EQ(zoomed.match_rects.size(), 2u);
  expect_rect(zoomed.match_rects[0], passage);
  EXPECT_EQ(zoomed.current_match, 2);
}

TEST_F(PreviewHighlights, AScannedPageFindsThePassageAmongItsOcrWordsInTheFrame) {
  marl_testing::DocSpec doc;
  doc.pages.push_back(marl_testing::image_page(600, 800));
  const auto path = marl_testing::write_pdf(home_.library() / "scan.pdf", doc);
  h().search->with([](SearchState& s) { s.query = "relay"; });
  ViewerPageRequest hit = request(path, 12, 1);
  hit.highlight_text = "RELAY Coil Resistance 400";
  // 600 x 800 px: every word is a plausible word box.
  // The page's first "Relay" stands above the passage, more than a window
  // of eight words before it; every word is plausible as a word box.
  std::vector<records::OcrWordBox> words = {box("Relay", 0.10f, 0.10f, 0.20f, 0.12f)};
  for (int i = 0; i < 8; ++i)
    words.push_back(box("lorem", 0.10f + 0.08f * static_cast<float>(i), 0.3f,
                        0.16f + 0.08f * static_cast<float>(i), 0.32f));
  for (auto w :
       {box("relay", 0.10f, 0.50f, 0.20f, 0.52f), box("coil", 0.22f, 0.50f, 0.30f, 0.52f),
        box("resistance:", 0.32f, 0.50f, 0.50f, 0.52f), box("400", 0.52f, 0.50f, 0.58f, 0.52f)})
    words.push_back(w);
  hit.highlight_words = words;
  ASSERT_TRUE(show(hit));
  const ui::ViewerSideRecord r = api_->side(0)->record();
  ASSERT_EQ(r.match_rects.size(), 2u);
  // The passage touches the second "relay" match, which moves to the front.
  expect_rect(r.match_rects[0], words[9].rect);
  expect_rect(r.match_rects[1], words[0].rect);
}

TEST_F(PreviewHighlights, ShowPageHighlightsMovesOrAddsTheFrontMatch) {
  const auto path = manual("shown.pdf", "coil");
  ASSERT_TRUE(show(request(path, 13, 1)));
  const std::vector<ui::HighlightRect> matches = {{0.1f, 0.1f, 0.1f, 0.1f},
                                                  {0.5f, 0.5f, 0.1f, 0.1f}};
  struct Row {
    const char* name;
    std::int64_t file_id;
    std::filesystem::path path;
    int page;
    records::NormRect rect;
    std::vector<ui::HighlightRect> after;
    int raised;
  };
  const Row rows[] = {
      {"overlaps the first", 13, path, 1, {0.15f, 0.15f, 0.3f, 0.3f}, matches, 0},
      {"overlaps a later one", 13, path, 1, {0.55f, 0.55f, 0.7f, 0.7f}, {matches[1], matches[0]}, 1},
      {"the file, waiting for its id", -1, path, 1, {0.55f, 0.55f, 0.7f, 0.7f},
       {matches[1], matches[0]}, 1},
      {"overlaps none",
       13,
       path,
       1,
       {0.8f, 0.8f, 0.9f, 0.85f},
       {{0.8f, 0.8f, 0.1f, 0.05f}, matches[0], matches[1]},
       1},
      {"another page", 13, path, 2, {0.8f, 0.8f, 0.9f, 0.9f}, matches, 0},
      {"another file", 14, path, 1, {0.8f, 0.8f, 0.9f, 0.9f}, matches, 0},
      {"another file waiting for its id", -1, path.parent_path() / "other.pdf", 1,
       {0.8f, 0.8f, 0.9f, 0.9f}, matches, 0},
  };
  for (const Row& row : rows) {
    ui::ViewerSideRecord r = api_->side(0)->record();
    r.match_rects = matches;
    api_->side(0)->assign(r);
    const int revision = r.current_match;
    show_page_highlights(h(), *api_, 0, PageRef{{row.file_id, row.path}, row.page}, row.rect);
    const ui::ViewerSideRecord after = api_->side(0)->record();
    ASSERT_EQ(after.match_rects.size(), row.after.size()) << row.name;
    for (std::size_t i = 0; i < row.after.size(); ++i) {
      EXPECT_NEAR(after.match_rects[i].x, row.after[i].x, 1e-6) << row.name << " " << i;
      EXPECT_NEAR(after.match_rects[i].w, row.after[i].w, 1e-6) << row.name << " " << i;
    }
    EXPECT_EQ(after.current_match, revision + row.raised) << row.name;
  }
}

}  // namespace
}  // namespace marlpdf::controller
