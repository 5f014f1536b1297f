// The result list's model built from hits: grouping, snippet spans and their
// styled text, badges, breadcrumbs, locations and the Articles rules.

#include "controller/search/result_cards.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "controller/library/library.h"
#include "indexer/roots.h"
#include "paths/path_key.h"
#include "testing/qt/reading_order.h"
#include "testing/scoped_env.h"

namespace marlpdf::controller {
namespace {

namespace query = marl_core::query;
using ::testing::ElementsAre;

// The key and the file name are both taken from `path`, so a test gives the two together. The file
// id is separate: hits meant for one card must be given the same id as well as the same path.
query::SearchHit hit(std::int64_t file, std::int32_t page, std::string path,
                     std::string snippet = "text") {
  query::SearchHit h;
  h.file_id = file;
  h.page_num = page;
  h.path = marl_core::paths::make_path_key(path);
  h.file_name = std::filesystem::path(path).filename().string();
  h.snippet = std::move(snippet);
  return h;
}

// The fields besides the hits, empty unless a test fills them.
struct Extras {
  // Parallel to the hits by position, so the first entry belongs to the first hit. A test that
  // leaves it empty gives its rows no running header.
  std::vector<std::string> chromes;
  std::string query;
  std::vector<std::string> terms;
  std::unordered_set<std::int64_t> collapsed;
  std::unordered_map<std::int64_t, std::size_t> copies;
  std::unordered_map<std::int64_t, query::FileCitation> citations;
  std::unordered_set<std::int64_t> expanded;
  bool case_sensitive = false;
  bool articles = false;
};

// CardInputs holds references to the hits and to the members of `x`. That works here because the
// arguments, even the default `{}`, outlive the call, and the cards come back by value.
std::vector<ui::CardRow> cards(const std::vector<query::SearchHit>& hits, const Extras& x = {}) {
  // The fields are filled by position, so this order has to follow the declaration of CardInputs.
  // The two flags at the end are both bool: swapped, they would still compile.
  return build_result_cards(CardInputs{hits, x.chromes, x.query, x.terms, x.collapsed, x.copies,
                                       x.citations, x.expanded, x.case_sensitive, x.articles});
}

// The markers are std::string rather than literals so that the tests can join them to literals
// with `+`.
const std::string kOpen = "\uE000";
const std::string kClose = "\uE001";

class ResultCards : public ::testing::Test {
 protected:
  // Runs before each test body, so a home lookup made in one of these tests finds this value
  // unless the process has already looked it up.
  ResultCards() { env_.set("HOME", "/home/ann"); }
  marl_testing::ScopedEnv env_;
};

// The hit of file 2 lies between those of file 1, so the rows must be gathered by file and not by
// neighbouring hits. The pages 4, 2, 9 are out of order on purpose: a card that sorted its rows by
// page would fail.
TEST_F(ResultCards, CardsFollowTheirFilesFirstHitsAndRowsTheHitOrder) {
  const auto list = cards({hit(1, 4, "/data/a.pdf"), hit(2, 1, "/data/b.pdf"),
                           hit(1, 2, "/data/a.pdf"), hit(1, 9, "/data/a.pdf")});
  // ASSERT rather than EXPECT, because the lines below index the list and must not run on a
  // shorter one.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].title, "a.pdf");
  EXPECT_EQ(list[0].file_id, 1);
  ASSERT_EQ(list[0].pages.size(), 3u);
  EXPECT_EQ(list[0].pages[0].page, 4);
  EXPECT_EQ(list[0].pages[1].page, 2);
  EXPECT_EQ(list[0].pages[2].page, 9);
  EXPECT_EQ(list[0].page_count, 3);
  EXPECT_EQ(list[0].hidden_pages, 0);
  EXPECT_EQ(list[1].title, "b.pdf");
}

TEST_F(ResultCards, SnippetSpans) {
  struct Case {
    const char* name;
    std::string snippet;
    std::vector<std::string> terms;
    bool case_sensitive;
    std::vector<SnippetSpan> spans;
  };
  // Neighbouring plain text forms one span: "Volt volt" searched case-sensitively for "volt" gives
  // "Volt " with its space, then "volt". A highlighted word ends the span, so "volt volt" gives
  // three, the space on its own. In the marker cases `terms` is empty, so the highlighting can
  // only come from the markers, which are absent from the expected text unless stray.
  const Case cases[] = {
      {"markers",
       kOpen + "the" + kClose + " " + kOpen + "output voltage" + kClose + " rises",
       {},
       false,
       {{"the", true}, {" ", false}, {"output voltage", true}, {" rises", false}}},
      {"white space collapsed first", "  a\t\n b  ", {}, false, {{"a b", false}}},
      {"a stray closing marker stays in the text",
       "x" + kClose + " " + kOpen + "y" + kClose,
       {},
       false,
       {{"x" + kClose + " ", false}, {"y", true}}},
      {"words: the whole word with its comma",
       "The Voltage, rises",
       {"volt"},
       false,
       {{"The ", false}, {"Voltage,", true}, {" rises", false}}},
      {"words: a term inside a word finds nothing",
       "Voltage",
       {"tage"},
       false,
       {{"Voltage", false}}},
      {"words: adjacent hits keep their space plain",
       "volt volt",
       {"volt"},
       false,
       {{"volt", true}, {" ", false}, {"volt", true}}},
      {"words: case-sensitive", "Volt volt", {"volt"}, true, {{"Volt ", false}, {"volt", true}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(snippet_spans(c.snippet, c.terms, c.case_sensitive), c.spans) << c.name;
}

TEST_F(ResultCards, WordTestMatchesTheStartOfAPiece) {
  struct Case {
    const char* word;
    const char* term;
    bool case_sensitive;
    bool matches;
  };
  // A piece starts after any character that is not a letter or digit: "over-voltage" has the
  // pieces "over" and "voltage", and the second begins with "volt". "50mA" stays one piece, since
  // digits and letters run together. The "ÉLECTRIQUE" case needs lower-casing that reaches beyond
  // ASCII.
  const Case cases[] = {
      {"Voltage", "volt", false, true},      {"(voltage,", "volt", false, true},
      {"Voltage", "tage", false, false},     {"Voltage", "volt", true, false},
      {"over-voltage", "volt", false, true}, {"ÉLECTRIQUE", "élec", false, true},
      {"anything", "", false, false},        {"50mA", "50ma", false, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(word_matches_query_term(c.word, c.term, c.case_sensitive), c.matches)
        << c.word << " / " << c.term;
}

TEST_F(ResultCards, PageTextIsNeverMarkup) {
  // The special characters stand both outside and inside the highlighted run, so escaping only one
  // kind of span would show.
  auto h = hit(1, 1, "/data/a.pdf", "a <b>bold</b> & " + kOpen + "x<y" + kClose);
  const auto row = cards({h}).at(0).pages.at(0);
  // The plain snippet loses the markers but keeps its characters unescaped; only the two styled
  // forms carry entities.
  EXPECT_EQ(row.snippet, "a <b>bold</b> & x<y");
  EXPECT_EQ(row.snippet_dark,
            "a &lt;b&gt;bold&lt;/b&gt; &amp; <b><font color=\"#ffd27a\">x&lt;y</font></b>");
  EXPECT_EQ(row.snippet_light,
            "a &lt;b&gt;bold&lt;/b&gt; &amp; <b><font color=\"#8a5a00\">x&lt;y</font></b>");
}

// The figure's label decides whenever there is one: "chart" on a Contents page reads "Chart". A
// label without a badge of its own does not fall back to the page kind either, so "seal" on a
// Table page shows nothing, while the same page without a figure reads "Table".
TEST_F(ResultCards, BadgesByFigureLabelThenPageKind) {
  using marl_core::cards::PageKind;
  struct Case {
    std::optional<std::string> figure;
    PageKind kind;
    const char* badge;
  };
  const Case cases[] = {
      {"algorithm", PageKind::Text, "Algorithm"},
      {"formula", PageKind::Text, "Equation"},
      {"chart", PageKind::Contents, "Chart"},
      {"image", PageKind::Text, "Figure"},
      {"table", PageKind::Text, "Table"},
      {"seal", PageKind::Table, ""},
      {std::nullopt, PageKind::Table, "Table"},
      {std::nullopt, PageKind::Drawing, "Drawing"},
      {std::nullopt, PageKind::Contents, "Contents"},
      {std::nullopt, PageKind::References, "References"},
      {std::nullopt, PageKind::NearlyEmpty, ""},
      {std::nullopt, PageKind::Text, ""},
  };
  for (const auto& c : cases) {
    auto h = hit(1, 1, "/data/a.pdf");
    h.kind = c.kind;
    if (c.figure) h.figure = query::FigureMatch{*c.figure, "", {}};
    EXPECT_EQ(cards({h}).at(0).pages.at(0).badge, c.badge) << c.figure.value_or("-");
  }
}

TEST_F(ResultCards, RowTexts) {
  // The path lies under the HOME of the fixture, yet the row is expected to give folder and path
  // in full. Only the card's subtitle shortens them.
  auto h = hit(7, 12, "/home/ann/Documents/Specs/pump.pdf");
  h.section = "2 Ratings";
  h.missing_terms = {"ripple", "noise"};
  h.page_range = {{12, 14}};
  h.is_ocr = true;
  h.score = 2.5f;
  // One hit, so one header: the entry at position 0 is the one this row shows.
  const auto row = cards({h}, Extras{.chromes = {"Pump manual"}}).at(0).pages.at(0);
  EXPECT_EQ(row.file_name, "pump.pdf");
  EXPECT_EQ(row.heading, "2 Ratings");
  EXPECT_EQ(row.missing, "Missing: ripple, noise");
  EXPECT_EQ(row.page_range, "pp. 12\u201314");
  EXPECT_EQ(row.chrome, "Pump manual");
  EXPECT_EQ(row.folder, "/home/ann/Documents/Specs");
  EXPECT_EQ(row.path, "/home/ann/Documents/Specs/pump.pdf");
  EXPECT_EQ(row.file_id, 7);
  EXPECT_EQ(row.page, 12);
  EXPECT_FLOAT_EQ(row.score, 2.5f);
  EXPECT_TRUE(row.from_ocr);
  // A hit with no missing terms and no range must give empty texts, not a bare "Missing: " or "pp.
  // ".
  const auto plain = cards({hit(7, 12, "/data/x.pdf")}).at(0).pages.at(0);
  EXPECT_EQ(plain.missing, "");
  EXPECT_EQ(plain.page_range, "");
}

// The home folder is looked up once per process, by whichever test asks
// first: the paths are built under the one this process has.
TEST_F(ResultCards, SubtitleHasTheBreadcrumbLocationsAndCitation) {
  const auto& home_record = marl_core::indexer::home_folder_record();
  // Stops the test here when the process has no home folder, since the next line dereferences the
  // record.
  ASSERT_TRUE(home_record.has_value());
  const std::string home = home_record->path.string();
  struct Case {
    const char* name;
    std::string path;
    std::optional<std::size_t> copies;
    std::optional<query::FileCitation> citation;
    bool articles;
    const char* title;
    const char* subtitle;
  };
  // The parts are joined only where they exist: "pump.pdf" has no folder, so its subtitle is "3
  // locations" with no separator in front. A file directly in the home folder reads "Home" instead
  // of an empty breadcrumb. The last case sets a citation with the Articles flag off, and both
  // title and subtitle must ignore it.
  const Case cases[] = {
      {"inside home",
       home + "/Documents/Specs/pump.pdf",
       2,
       {},
       false,
       "pump.pdf",
       "Documents \u203A Specs \u00B7 2 locations"},
      {"the home folder itself",
       home + "/pump.pdf",
       2,
       {},
       false,
       "pump.pdf",
       "Home \u00B7 2 locations"},
      {"outside home", "/data/Pumps/pump.pdf", {}, {}, false, "pump.pdf", "data \u203A Pumps"},
      {"no folder", "pump.pdf", 3, {}, false, "pump.pdf", "3 locations"},
      {"articles: title and byline first", "/data/p.pdf", 2,
       query::FileCitation{"Deep pumps", "Ann Lee \u00B7 2021"}, true, "Deep pumps",
       "Ann Lee \u00B7 2021  \u00B7  data \u00B7 2 locations"},
      {"datasheets ignore citations",
       "/data/p.pdf",
       {},
       query::FileCitation{"Deep pumps", "Ann Lee"},
       false,
       "p.pdf",
       "data"},
  };
  for (const auto& c : cases) {
    Extras x;
    x.articles = c.articles;
    // Keyed by 1, the file id given to the hit below. A case without copies leaves the map empty
    // and expects no locations part.
    if (c.copies) x.copies[1] = *c.copies;
    if (c.citation) x.citations[1] = *c.citation;
    const auto card = cards({hit(1, 1, c.path)}, x).at(0);
    EXPECT_EQ(card.title, c.title) << c.name;
    EXPECT_EQ(card.subtitle, c.subtitle) << c.name;
  }
  EXPECT_EQ(library::folder_breadcrumb("/pump.pdf", std::nullopt), "") << "the root alone";
}

// A right-to-left override in a name would show "report\u202Efdp.exe" as
// "reportexe.pdf", in a card, in the library or in their folder crumbs. Laid
// out by Qt, each shown name reads in the order it was typed.
TEST_F(ResultCards, NamesWithDirectionControlsReadInTheOrderTyped) {
  // Both the folder and the file name carry the override, because the title shows one and the
  // subtitle the other. The escape takes exactly four hex digits, so the "fd" after it stays text.
  const std::string pdf = "/data/inv\u202Efdp.oice/report\u202Efdp.exe";
  const auto card = cards({hit(1, 1, pdf)}).at(0);
  const auto entry = library::library_row(pdf, std::nullopt, false);
  const struct {
    const char* name;
    QString shown;
  } rows[] = {
      {"card title", card.title},        {"card page row", card.pages.at(0).file_name},
      {"card folders", card.subtitle},   {"library name", entry.name},
      {"library folders", entry.folder},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(marl_testing::reads_in_typed_order(row.shown)) << row.shown.toStdString();
  }
  // The raw name has to fail the check; if it passed, the expectations in the loop would prove
  // nothing.
  EXPECT_FALSE(marl_testing::reads_in_typed_order(QString::fromStdString("report\u202Efdp.exe")))
      << "the check itself works";
  EXPECT_EQ(cards({hit(2, 1, "/data/plain.pdf")}).at(0).title, "plain.pdf")
      << "a name without controls is shown as it is";
}

TEST_F(ResultCards, ArticlesListThreeRowsUntilExpanded) {
  std::vector<query::SearchHit> hits;
  // Five rows against a limit of three: 3 are listed and 5 - 3 = 2 are hidden, while page_count
  // still gives all 5.
  for (int p = 1; p <= 5; ++p) hits.push_back(hit(3, p, "/data/a.pdf"));
  Extras x{.articles = true};
  auto card = cards(hits, x).at(0);
  EXPECT_EQ(card.pages.size(), 3u);
  EXPECT_EQ(card.page_count, 5);
  EXPECT_EQ(card.hidden_pages, 2);
  // The 3 is the file id given to the hits above, not the row limit. The Articles flag stays set,
  // so only the expansion changes the result.
  x.expanded = {3};
  card = cards(hits, x).at(0);
  EXPECT_EQ(card.pages.size(), 5u);
  EXPECT_EQ(card.hidden_pages, 0);
  // Clears the Articles flag and the expansion together, so the five rows below are owed to the
  // profile alone.
  x = {};
  EXPECT_EQ(cards(hits, x).at(0).pages.size(), 5u) << "datasheets list every row";
  x.collapsed = {3};
  EXPECT_TRUE(cards(hits, x).at(0).collapsed);
}

// The first header differs from the title in case and stops before ": a survey", yet it must be
// dropped, so an exact comparison would not do. The journal line shares only some words with the
// title and stays.
TEST_F(ResultCards, ArticlesDropAHeaderThatRepeatsTheTitle) {
  struct Case {
    const char* chrome;
    const char* shown;
  };
  const Case cases[] = {
      {"Deep Learning for X", ""},
      {"Journal of X, vol. 3", "Journal of X, vol. 3"},
      {"", ""},
  };
  for (const auto& c : cases) {
    Extras x{.chromes = {c.chrome}, .articles = true};
    x.citations[1] = query::FileCitation{"Deep learning for X: a survey", ""};
    EXPECT_EQ(cards({hit(1, 1, "/data/a.pdf")}, x).at(0).pages.at(0).chrome, c.shown) << c.chrome;
    // The citation is left in place, so the second expectation shows that the profile, and not a
    // missing title, keeps the header.
    x.articles = false;
    EXPECT_EQ(cards({hit(1, 1, "/data/a.pdf")}, x).at(0).pages.at(0).chrome, c.chrome)
        << "datasheets keep " << c.chrome;
  }
}

TEST_F(ResultCards, QueryAndExtraTermsHighlightWords) {
  // The query and the extra terms highlight side by side. "ldo" and "LDO" both match the same
  // word, which must still be wrapped only once. "volts" matches none of them and stays plain.
  const auto row = cards({hit(1, 1, "/data/a.pdf", "Pump volts and LDO notes")},
                         Extras{.query = "pump", .terms = {"ldo", "LDO"}})
                       .at(0)
                       .pages.at(0);
  EXPECT_EQ(row.snippet_dark,
            "<b><font color=\"#ffd27a\">Pump</font></b> volts and <b><font "
            "color=\"#ffd27a\">LDO</font></b> notes");
}

}  // namespace
}  // namespace marlpdf::controller
