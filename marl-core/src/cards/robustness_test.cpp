// Page texts come from arbitrary PDFs: every card function must take any
// bytes (invalid UTF-8, stray markup, unbalanced brackets) without failing.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "cards/acronyms.h"
#include "cards/captions.h"
#include "cards/cards.h"
#include "cards/figures.h"
#include "cards/page_kind.h"
#include "cards/sections.h"

namespace marl_core::cards {
namespace {

// Returns 304 texts: four fixed blank or NUL ones and 300 random joins. The pieces include lead
// bytes without their continuation, a lone continuation byte and half-open markup, so joining them
// gives broken sequences at arbitrary places. The seed is fixed, so a failing text comes back on
// the next run.
std::vector<std::string> odd_texts() {
  const std::vector<std::string> pieces = {
      "Figure ", "Fig.", "Table ", "1", ".", "-", ":", " ", "\n", "\r\n", "(", ")", "**", "*",
      "#", "## ", "|", "<b>", "</", "<sup>", "\xE2\x80\xA6", "\xE2\x80\x94", "\xE2\x80\xBA",
      "\xC3", "\xFF", "\x80", "\xF0\x9F\x98", "\xE6\x97\xA5", "ABC", "et al", "2019", "VIEW",
      "\xC2\xB1", "MAX", "....", "World Health Organization", "WHO", "\xC4\xB0", "\t", "\0"};
  std::mt19937 rng(12345);
  std::vector<std::string> out = {"", " ", "\n\n\n", std::string(1, '\0')};
  for (int i = 0; i < 300; ++i) {
    std::string s;
    // From 0 to 59 pieces, so empty texts can occur here too.
    const int n = static_cast<int>(rng() % 60);
    for (int k = 0; k < n; ++k) s += pieces[rng() % pieces.size()];
    out.push_back(std::move(s));
  }
  return out;
}

TEST(Robustness, AnyTextIsCarded) {
  const std::vector<std::string> texts = odd_texts();
  std::vector<DocumentPage> pages;
  std::vector<records::OutlineEntry> outline;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    pages.push_back({static_cast<std::uint32_t>(i + 1), texts[i]});
    // Every seventh page gets an outline entry titled with its own odd text. The depths run 0, 3,
    // 2, 1 and repeat, so the outline also skips levels on the way down.
    if (i % 7 == 0) outline.push_back({texts[i], static_cast<std::uint32_t>(i + 1), static_cast<std::uint8_t>(i % 4)});
  }
  // Cards the same pages twice, without an outline and with one.
  for (const auto& outline_used : {std::vector<records::OutlineEntry>{}, outline}) {
    const DocumentCards doc = build_page_contexts(pages, outline_used);
    ASSERT_EQ(doc.cards.size(), pages.size());
    EXPECT_TRUE(std::is_sorted(doc.chrome_keys.begin(), doc.chrome_keys.end()));
    for (std::size_t i = 0; i < doc.cards.size(); ++i) {
      const PageCard& card = doc.cards[i];
      // The six page kinds are numbered 0 to 5; adding one means raising this bound.
      EXPECT_LE(static_cast<int>(card.kind), 5);
      const PageCard again = build_page_card(texts[i], doc.chrome_keys, card.context, card.chrome);
      // Removing chrome may only shorten a page, so its body can never be longer than the text it
      // came from.
      EXPECT_LE(again.body.size(), texts[i].size());
      (void)section_path_from_context(card.context);
    }
  }
  std::vector<std::string> bodies(texts.begin(), texts.end());
  (void)extract_acronyms(bodies);
  // Calls cast to void only have to return; the others must also keep their size limits.
  for (const std::string& t : texts) {
    EXPECT_LE(find_caption_lines(t).size(), 3u);
    EXPECT_LE(find_figure_mentions(t, bodies).size(), 2u);
    (void)collect_drawing_views(t);
    (void)normalize_heading(t);
    (void)parse_markdown_heading(t);
    (void)is_usable_pdf_title(t);
    // Built anew for each text, so no change made by relabel_chart_figures reaches the next round.
    std::vector<records::FigureBox> boxes = {{"image", {0, 0, 1, 1}, 1, t},
                                             {"figure_title", {0, 1, 1, 1}, 1, t}};
    relabel_chart_figures(boxes, t, bodies);
    const auto rows = build_figure_rows(boxes, bodies);
    EXPECT_LE(build_figure_column_text(rows, bodies).size(), 4u * 4000u);
    const std::vector<std::string> kinds = {t, "image"};
    (void)merge_figure_tags(t, kinds);
  }
}

}  // namespace
}  // namespace marl_core::cards
