// The handlers of the result cards: which rows next and previous match step
// through, expanding and folding a card, and narrowing the search to a
// hit's folder. The hits are stored with the search state as a publish
// leaves them; the viewer side records what was opened.

#include "controller/search/result_handlers.h"

#include <gtest/gtest.h>

#include "controller/core/ui_paths.h"
#include "controller/search/search_publish.h"
#include "controller/viewer/viewer_open.h"
#include "testing/qt/signal_recorder.h"
#include "testing/search_controller.h"

namespace marlpdf::controller {
namespace {

namespace query = marl_core::query;
using marl_core::appdata::SearchProfile;

query::SearchHit hit(std::int64_t file, std::uint32_t page, const std::string& path) {
  query::SearchHit h;
  h.file_id = file;
  h.page_num = page;
  h.path = marl_core::paths::make_path_key(path);
  h.file_name = std::filesystem::path(path).filename().string();
  h.snippet = "relay contact rating";
  return h;
}

// a.pdf (file 1) has pages 1-4, b.pdf (file 2) pages 1 and 2, in this hit
// order: a1 b1 a2 a3 a4 b2.
std::vector<query::SearchHit> two_files() {
  return {hit(1, 1, "/d/a.pdf"), hit(2, 1, "/d/b.pdf"), hit(1, 2, "/d/a.pdf"),
          hit(1, 3, "/d/a.pdf"), hit(1, 4, "/d/a.pdf"), hit(2, 2, "/d/b.pdf")};
}

class ResultHandlers : public marl_testing::SearchController {
 protected:
  void store(std::vector<query::SearchHit> hits,
             SearchProfile profile = SearchProfile::Datasheets) {
    h_.search->with([&](SearchState& s) {
      s.query = "relay";
      s.hits = std::move(hits);
      s.hit_chromes.assign(s.hits.size(), "");
      s.search_profile = profile;
    });
  }
  // The file and page open on side 0, or (0, 0).
  std::pair<std::int64_t, std::int32_t> shown() {
    return h_.viewer->with([](const ViewerState& v) {
      const auto& open = v.sides[0].open_request;
      return open ? std::pair(open->file_id, open->page) : std::pair<std::int64_t, std::int32_t>();
    });
  }
};

TEST_F(ResultHandlers, ListedRowsSkipFoldedCardsAndCutArticlesToThree) {
  start();
  struct Case {
    const char* name;
    SearchProfile profile;
    std::unordered_set<std::int64_t> collapsed, expanded;
    std::vector<std::size_t> listed;
  };
  const Case cases[] = {
      {"cards in their first hit's order", SearchProfile::Datasheets, {}, {}, {0, 2, 3, 4, 1, 5}},
      {"a folded card lists nothing", SearchProfile::Datasheets, {1}, {}, {1, 5}},
      {"Articles: three rows a card", SearchProfile::Articles, {}, {}, {0, 2, 3, 1, 5}},
      {"Articles, expanded: all", SearchProfile::Articles, {}, {1}, {0, 2, 3, 4, 1, 5}},
  };
  for (const auto& c : cases) {
    SearchState s;
    s.hits = two_files();
    s.search_profile = c.profile;
    s.collapsed_cards = c.collapsed;
    s.expanded_cards = c.expanded;
    EXPECT_EQ(listed_hit_positions(s), c.listed) << c.name;
  }
}

TEST_F(ResultHandlers, NextAndPreviousMatchStopAtTheEnds) {
  start();
  store(two_files());
  using Shown = std::pair<std::int64_t, std::int32_t>;

  on_step_match(h_, *api_, -1);
  EXPECT_EQ(shown(), Shown(2, 2)) << "previous with nothing shown: the last row";
  on_step_match(h_, *api_, 1);
  EXPECT_EQ(shown(), Shown(2, 2)) << "no wrap past the last row";
  on_step_match(h_, *api_, -1);
  EXPECT_EQ(shown(), Shown(2, 1));

  h_.viewer->with([](ViewerState& v) { v.sides[0].open_request.reset(); });
  on_step_match(h_, *api_, 1);
  EXPECT_EQ(shown(), Shown(1, 1)) << "next with nothing shown: the first row";
  on_step_match(h_, *api_, -1);
  EXPECT_EQ(shown(), Shown(1, 1)) << "no wrap before the first row";
  for (int i = 0; i < 3; ++i) on_step_match(h_, *api_, 1);
  EXPECT_EQ(shown(), Shown(1, 4)) << "a card's rows before the next card";
  on_step_match(h_, *api_, 1);
  EXPECT_EQ(shown(), Shown(2, 1));

  // A side that shows b.pdf's first page from a pin waiting for its file
  // (id -1) steps from that row.
  ViewerPageRequest waiting;
  waiting.path = "/d/b.pdf";
  waiting.file_name = "b.pdf";
  waiting.page = 1;
  open_page_in_viewer(h_, *api_, 0, waiting);
  on_step_match(h_, *api_, 1);
  EXPECT_EQ(shown(), Shown(2, 2)) << "the row after the waiting page's";

  // A folded card is stepped over.
  on_toggle_file_locations(h_, *api_, 1);
  h_.viewer->with([](ViewerState& v) { v.sides[0].open_request.reset(); });
  on_step_match(h_, *api_, 1);
  EXPECT_EQ(shown(), Shown(2, 1));
}

TEST_F(ResultHandlers, ArticlesStepFromTheThirdRowToTheNextCardUnlessExpanded) {
  start();
  store(two_files(), SearchProfile::Articles);
  using Shown = std::pair<std::int64_t, std::int32_t>;
  for (int i = 0; i < 3; ++i) on_step_match(h_, *api_, 1);
  ASSERT_EQ(shown(), Shown(1, 3));
  on_step_match(h_, *api_, 1);
  EXPECT_EQ(shown(), Shown(2, 1));

  on_expand_card(h_, *api_, 1);
  on_step_match(h_, *api_, -1);
  EXPECT_EQ(shown(), Shown(1, 4)) << "the expanded card lists its fourth row";
}

TEST_F(ResultHandlers, ExpandingIsOnceFoldingTogglesAndUnknownRowsDoNothing) {
  start();
  store(two_files(), SearchProfile::Articles);
  marl_testing::SignalRecorder cards(*api_->result_cards());

  on_expand_card(h_, *api_, 1);
  on_expand_card(h_, *api_, 1);
  EXPECT_EQ(h_.search->copy().expanded_cards, (std::unordered_set<std::int64_t>{1}));
  ASSERT_FALSE(api_->result_cards()->rows().empty());
  EXPECT_EQ(api_->result_cards()->rows()[0].pages.size(), 4u);
  EXPECT_EQ(api_->result_cards()->rows()[0].hidden_pages, 0);

  on_toggle_file_locations(h_, *api_, 2);
  EXPECT_TRUE(api_->result_cards()->rows()[1].collapsed);
  on_toggle_file_locations(h_, *api_, 2);
  EXPECT_FALSE(api_->result_cards()->rows()[1].collapsed) << "folding twice unfolds";
  EXPECT_TRUE(h_.search->copy().collapsed_cards.empty());

  // Rows no longer among the hits.
  const std::size_t resets = cards.of("modelReset").size();
  on_expand_card(h_, *api_, 9);
  on_toggle_file_locations(h_, *api_, 9);
  EXPECT_EQ(cards.of("modelReset").size(), resets) << "the cards are left alone";
  on_open_page_hit(h_, *api_, 1, 99);
  EXPECT_EQ(shown(), (std::pair<std::int64_t, std::int32_t>())) << "nothing opens";
  on_open_page_hit(h_, *api_, 1, 2);
  EXPECT_EQ(shown(), (std::pair<std::int64_t, std::int32_t>(1, 2)));
}

TEST_F(ResultHandlers, AHitsFolderBecomesTheScopeAndAPdfAtTheRootIsNamedByThePath) {
  start();
  // The scope is named by the folder's last name; by its whole path when it
  // has none, or when that name is not text (a name with U+FFFD in it would
  // not tell the folder from its neighbours).
  struct Row {
    const char* name;
    std::string pdf;
    QString scope_name;
  };
  const Row rows[] = {
      {"a folder", "/d/Specs/a.pdf", "Specs"},
      {"the root has no name of its own", "/b.pdf", "/"},
      {"a name that is not UTF-8", "/d/caf\xe9/c.pdf", QString::fromUtf8("/d/caf\uFFFD")},
      {"a UTF-8 name below a folder that is not", "/d/caf\xe9/Notes/e.pdf", "Notes"},
  };
  std::vector<query::SearchHit> hits;
  for (std::size_t i = 0; i < std::size(rows); ++i)
    hits.push_back(hit(static_cast<std::int64_t>(i + 1), 1, rows[i].pdf));
  store(hits);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    on_search_in_hit_folder(h_, *api_, static_cast<int>(i + 1));
    EXPECT_EQ(api_->scope_kind(), 2);
    EXPECT_EQ(api_->scope_name(), rows[i].scope_name);
    // The folder in the form of a page row's path, which the card compares
    // to offer "Search in this folder" only while it would change the scope.
    EXPECT_EQ(api_->scope_folder_path(),
              ui_path_text(std::filesystem::path(rows[i].pdf).parent_path()));
  }
  store({hit(1, 1, "/d/Specs/a.pdf"), hit(2, 1, "/b.pdf")});

  on_search_in_hit_pdf(h_, *api_, 1);
  EXPECT_EQ(api_->scope_kind(), 1);
  EXPECT_EQ(api_->scope_name(), "a.pdf");
  EXPECT_TRUE(api_->scope_folder_path().isEmpty());
  const auto generation = h_.search->copy().generation;
  on_search_in_hit_pdf(h_, *api_, 1);
  EXPECT_EQ(h_.search->copy().generation, generation) << "the PDF already in scope runs nothing";
}

// "Look in": "All" with nothing scoped runs nothing; "This PDF" without an
// open PDF keeps the scope it had and says so; with one open it scopes to it.
TEST_F(ResultHandlers, LookInAllAndThisPdf) {
  start();
  store(two_files());
  const auto generation = [&] { return h_.search->copy().generation; };
  auto before = generation();
  on_clear_scope(h_, *api_);
  EXPECT_EQ(api_->scope_kind(), 0);
  EXPECT_EQ(generation(), before) << "nothing scoped: no search";

  on_search_in_hit_folder(h_, *api_, 1);
  ASSERT_EQ(api_->scope_kind(), 2);
  const int serial = api_->toast_serial();
  on_search_in_open_pdf(h_, *api_);
  EXPECT_EQ(api_->toast_text(), "Open a PDF first, then search inside it");
  EXPECT_EQ(api_->toast_serial(), serial + 1);
  EXPECT_EQ(api_->scope_kind(), 2) << "the folder stays in scope";

  before = generation();
  on_clear_scope(h_, *api_);
  EXPECT_EQ(api_->scope_kind(), 0);
  EXPECT_GT(generation(), before) << "the search runs again without the scope";

  on_open_page_hit(h_, *api_, 2, 1);
  ASSERT_EQ(shown(), (std::pair<std::int64_t, std::int32_t>(2, 1)));
  on_search_in_open_pdf(h_, *api_);
  EXPECT_EQ(api_->scope_kind(), 1);
  EXPECT_EQ(api_->scope_name(), "b.pdf");
}

}  // namespace
}  // namespace marlpdf::controller
