// The operations every window handler calls, on a started controller with a
// real index and the real workers: settings, scope, clearing the search,
// the library and the recent searches, folders to index and to skip, the
// index reset, opening a PDF outside, the close request, the update check.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QQuickWindow>
#include <QTimer>
#include <condition_variable>
#include <deque>
#include <latch>
#include <mutex>
#include <thread>

#include "appdata/settings.h"
#include "appdata/user_files.h"
#include "controller/callbacks.h"
#include "controller/core/toasts.h"
#include "controller/core/ui_paths.h"
#include "controller/indexing/index_counts.h"
#include "controller/indexing/index_reset.h"
#include "controller/library/external_open.h"
#include "controller/library/library.h"
#include "controller/search/clear_search.h"
#include "controller/search/scope.h"
#include "controller/search/search_history.h"
#include "controller/settings/folders.h"
#include "controller/settings/settings_apply.h"
#include "controller/updates/update_status.h"
#include "controller/viewer/viewer_open.h"
#include "db/file_rows.h"
#include "db/index_db.h"
#include "indexer/walk.h"
#include "testing/controller_fixture.h"
#include "testing/controller_tasks.h"
#include "testing/log_capture.h"
#include "testing/qt/run_until.h"
#include "testing/qt/signal_recorder.h"
#include "testing/read_only_file.h"
#include "testing/stub_program.h"
#include "testing/update_host.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {
namespace {

namespace fs = std::filesystem;
namespace appdata = marl_core::appdata;
namespace db = marl_core::db;
using marl_testing::run_until;
using marl_testing::ScriptedPicker;
using marl_testing::settle_pool;
using search_ux::FolderScope;
using search_ux::PdfScope;

std::int64_t file_identity(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_ino) * 1'000'000'007 + st.st_mtim.tv_nsec;
}

class ControllerOps : public marl_testing::ControllerFixture {
 protected:
  Controller& start_indexed(const std::function<void(appdata::AppSettings&)>& edit = {}) {
    if (!fs::exists(appdata::index_db_path(home_.dirs()))) home_.index_library();
    home_.write_settings([&](appdata::AppSettings& s) {
      s.check_updates = false;
      if (edit) edit(s);
    });
    return start();
  }
  const ControllerHandle& h() { return controller_->handle; }
  std::int64_t indexed_files_now() {
    auto conn = db::open_index_db_read_only(appdata::index_db_path(home_.dirs()));
    return conn ? db::count_indexed_files(*conn) : -1;
  }
  // A handle copy whose search triggers come to the test.
  ControllerHandle with_own_triggers() {
    ControllerHandle copy = h();
    copy.search_trigger = std::make_shared<TriggerChannel>();
    return copy;
  }
  // A handle copy with a roots-changed flag of its own. An apply that
  // changes the folders wakes a scan, and the status pump clears the
  // controller's flag when that scan starts; what the apply itself stored is
  // read here, where no scan can take it first.
  ControllerHandle with_own_roots_flag() {
    ControllerHandle copy = h();
    copy.roots_changed = std::make_shared<std::atomic<bool>>(false);
    return copy;
  }
  static std::vector<std::uint8_t> drain(TriggerChannel& triggers) {
    return marl_testing::drain_triggers(triggers);
  }
};

// ---- apply_settings ------------------------------------------------------

TEST_F(ControllerOps, ApplyingSettingsRootsChangedTable) {
  start_indexed();
  const ControllerHandle own = with_own_roots_flag();
  struct Row {
    const char* name;
    std::vector<fs::path> before, after;
    bool changed;
  };
  const Row rows[] = {
      {"the same list", {"/a/b", "/c"}, {"/a/b", "/c"}, false},
      {"repeated and trailing separators", {"/a/b"}, {"/a//b/"}, false},
      {"a '.' component", {"/a/b"}, {"/a/./b"}, false},
      {"another order", {"/a/b", "/c"}, {"/c", "/a/b"}, true},
      {"letter case", {"/a/b"}, {"/a/B"}, true},
      {"one removed", {"/a/b", "/c"}, {"/a/b"}, true},
  };
  for (const auto& row : rows) {
    apply_settings(own, [&](auto& s) { s.roots = row.before; });
    own.roots_changed->store(false);
    apply_settings(own, [&](auto& s) { s.roots = row.after; });
    EXPECT_EQ(own.roots_changed->load(), row.changed) << row.name;
  }
  // A change of the folders to skip alone never counts.
  own.roots_changed->store(false);
  apply_settings(own, [](auto& s) { s.exclude_roots.push_back("/c/skip"); });
  apply_settings(own, [](auto& s) { s.exclude_roots.clear(); });
  EXPECT_FALSE(own.roots_changed->load());
  // roots_changed is taken by its reader, never cleared by an apply.
  apply_settings(own, [](auto& s) { s.roots = {"/x"}; });
  apply_settings(own, [](auto&) {});
  EXPECT_TRUE(own.roots_changed->load());

  // On the controller's own flag: an apply that changes the folders sets it,
  // and the scan that apply wakes takes it back when it starts.
  apply_settings(h(), [](auto& s) { s.roots = {"/y"}; });
  EXPECT_TRUE(run_until([&] { return !h().roots_changed->load(); }))
      << "the scan started by the new folders consumes the pending request";
}

TEST_F(ControllerOps, ApplyingTheSameValueStillWritesTheFileAndHandsItOver) {
  start_indexed([](auto& s) { s.show_mascot = true; });
  const fs::path file = appdata::settings_path(home_.dirs());
  fs::remove(file);
  const auto applied = apply_settings(h(), [](auto& s) { s.show_mascot = true; });
  EXPECT_TRUE(applied.show_mascot);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_TRUE(appdata::load_settings(home_.dirs()).show_mascot);
}

TEST_F(ControllerOps, AnUnwritableFileWarnsOnceAndTheNextApplyWritesIt) {
  start_indexed([](auto& s) { s.max_results = 1000; });
  marl_testing::LogCapture log("marlpdf::controller");
  {
    marl_testing::ReadOnlyFile locked(appdata::settings_path(home_.dirs()));
    ASSERT_TRUE(locked.ok());
    const auto applied = apply_settings(h(), [](auto& s) { s.max_results = 250; });
    EXPECT_EQ(applied.max_results, 250u);
    EXPECT_EQ(read_current_settings(h()).max_results, 250u) << "the indexer has the new record";
    EXPECT_EQ(log.count("warning failed to save settings: "), 1);
    EXPECT_TRUE(
        run_until([&] { return api_->toast_text().startsWith("Could not save settings: "); }));
    EXPECT_EQ(appdata::load_settings(home_.dirs()).max_results, 1000u);
  }
  apply_settings(h(), [](auto& s) { s.case_sensitive = true; });
  const auto stored = appdata::load_settings(home_.dirs());
  EXPECT_EQ(stored.max_results, 250u);
  EXPECT_TRUE(stored.case_sensitive);
  EXPECT_EQ(log.count("warning failed to save settings: "), 1);
}

TEST_F(ControllerOps, ChangesAppliedAtTheSameMomentAllLandInTheFile) {
  start_indexed();
  std::vector<std::jthread> appliers;
  for (int i = 0; i < 8; ++i)
    appliers.emplace_back([this, i] {
      for (int j = 0; j < 10; ++j)
        apply_settings(h(), [&](auto& s) {
          s.exclude_roots.push_back(fs::path("/skip") / std::to_string(i * 10 + j));
        });
    });
  apply_settings(h(), [](auto& s) { s.show_mascot = false; });  // a UI toggle meanwhile
  appliers.clear();
  const auto stored = appdata::load_settings(home_.dirs());
  EXPECT_EQ(stored.exclude_roots.size(), 80u);
  EXPECT_FALSE(stored.show_mascot);
}

// ---- scope and clear_search ----------------------------------------------

TEST_F(ControllerOps, ScopeRows) {
  start_indexed();
  ControllerHandle own = with_own_triggers();
  const PdfScope big{"big.pdf", "/home/u/big.pdf", "/home/u/big.pdf", (std::int64_t{1} << 32) + 7};

  search_ux::set_search_scope(own, *api_, std::nullopt);
  EXPECT_TRUE(drain(*own.search_trigger).empty()) << "clearing with no scope does nothing";

  search_ux::set_search_scope(own, *api_, big);
  EXPECT_EQ(drain(*own.search_trigger), std::vector<std::uint8_t>{kTriggerOptions});
  EXPECT_EQ(api_->scope_kind(), 1);
  EXPECT_EQ(api_->scope_file_id(), 7) << "the low 32 bits";
  EXPECT_EQ(api_->scope_name(), "big.pdf");
  const auto kept = h().search->with([](const SearchState& s) { return s.scope; });
  ASSERT_TRUE(kept && std::holds_alternative<PdfScope>(*kept));
  EXPECT_EQ(std::get<PdfScope>(*kept).file_id, big.file_id) << "the search keeps the full id";

  const auto generation = h().search->with([](const SearchState& s) { return s.generation; });
  search_ux::set_search_scope(own, *api_, big);
  EXPECT_TRUE(drain(*own.search_trigger).empty()) << "the same scope twice sends nothing";
  EXPECT_EQ(h().search->with([](const SearchState& s) { return s.generation; }), generation);

  // The PDF of a side that waits for its file's id, then the same PDF from
  // its card: one scope, no second search; the scope takes the card's id.
  PdfScope waiting = big;
  waiting.file_id = -1;
  search_ux::set_search_scope(own, *api_, std::nullopt);
  search_ux::set_search_scope(own, *api_, waiting);
  (void)drain(*own.search_trigger);
  EXPECT_EQ(api_->scope_file_id(), -1);
  const auto waited = h().search->with([](const SearchState& s) { return s.generation; });
  search_ux::set_search_scope(own, *api_, big);
  EXPECT_TRUE(drain(*own.search_trigger).empty()) << "the same PDF, now with its id";
  EXPECT_EQ(h().search->with([](const SearchState& s) { return s.generation; }), waited);
  marl_testing::drain_events();
  EXPECT_EQ(api_->scope_file_id(), 7);
  // Known ids decide: the same path under another id is another file.
  PdfScope renewed = big;
  renewed.file_id = 9;
  search_ux::set_search_scope(own, *api_, renewed);
  EXPECT_EQ(drain(*own.search_trigger), std::vector<std::uint8_t>{kTriggerOptions});

  search_ux::set_search_scope(own, *api_, search_ux::folder_scope_from_path(home_.library()));
  EXPECT_EQ(drain(*own.search_trigger), std::vector<std::uint8_t>{kTriggerOptions});
  EXPECT_EQ(api_->scope_kind(), 2);
  EXPECT_EQ(api_->scope_name(), "library");
  EXPECT_EQ(api_->scope_file_id(), -1);

  search_ux::set_search_scope(own, *api_, std::nullopt);
  EXPECT_EQ(api_->scope_kind(), 0);
  EXPECT_TRUE(api_->scope_path().isEmpty());
}

TEST_F(ControllerOps, APdfScopeComesFromTheHitsElseFromAViewerSide) {
  start_indexed();
  marl_core::query::SearchHit hit;
  hit.file_id = 5;
  hit.file_name = "a.pdf";
  hit.path = marl_core::paths::make_path_key("/home/u/a.pdf");
  h().search->with([&](SearchState& s) { s.hits = {hit}; });
  auto scope = search_ux::find_pdf_scope(h(), 5);
  ASSERT_TRUE(scope);
  EXPECT_EQ(scope->name, "a.pdf");
  EXPECT_FALSE(search_ux::find_pdf_scope(h(), 6)) << "nothing shows file 6";

  // The hits are gone; side 1 shows the file.
  h().search->with([](SearchState& s) { s.forget_results(); });
  ViewerPageRequest open;
  open.path = "/home/u/b.pdf";
  open.file_name = "b.pdf";
  open.file_id = 6;
  h().viewer->with([&](ViewerState& v) { v.sides[1].open_request = open; });
  scope = search_ux::find_pdf_scope(h(), 6);
  ASSERT_TRUE(scope);
  EXPECT_EQ(scope->name, "b.pdf");
  EXPECT_EQ(scope->path_key, marl_core::paths::make_path_key("/home/u/b.pdf").key);
}

// Blocks the search connection inside a statement until another thread has
// interrupted it; returns the statement's result code.
class BlockedStatement {
 public:
  explicit BlockedStatement(IndexDbReader& reader) {
    thread_ = std::jthread([this, &reader] {
      rc_ = reader.with([this](db::Connection& conn) {
        sqlite3_progress_handler(
            conn.raw(), 1,
            [](void* p) -> int {
              auto* self = static_cast<BlockedStatement*>(p);
              std::unique_lock lock(self->m_);
              if (!self->reached_) {
                self->reached_ = true;
                self->cv_.notify_all();
                // Waits for the interrupt, or gives up after a while so
                // that a failing test still ends.
                self->cv_.wait_for(lock, std::chrono::seconds(20), [&] { return self->released_; });
              }
              return 0;
            },
            this);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(conn.raw(),
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 100000000) SELECT count(*) FROM n",
                           -1, &stmt, nullptr);
        int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        sqlite3_progress_handler(conn.raw(), 0, nullptr, nullptr);
        return rc;
      });
    });
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return reached_; });
  }
  // Lets the statement go on and returns its result code.
  int finish() {
    {
      std::lock_guard lock(m_);
      released_ = true;
    }
    cv_.notify_all();
    thread_.join();
    return rc_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool reached_ = false, released_ = false;
  int rc_ = 0;
  std::jthread thread_;
};

TEST_F(ControllerOps, AScopeChangeInterruptsTheRunningSearch) {
  start_indexed();
  const auto running = h().search->with([&](SearchState& s) { return ++s.generation; });
  h().running_generation->store(running);
  BlockedStatement statement(*h().search_db);
  search_ux::set_search_scope(h(), *api_, search_ux::folder_scope_from_path(home_.library()));
  EXPECT_EQ(statement.finish(), SQLITE_INTERRUPT);
  h().running_generation->store(0);
}

// A cancel that comes between two statements of a search, when nothing runs
// on the connection for sqlite3_interrupt to act on, still ends the search:
// its next statement stops at once. The next search runs as usual.
TEST_F(ControllerOps, ACancelBetweenTwoStatementsEndsTheSearchsNextStatement) {
  start_indexed();
  const auto run_statement = [&] {
    return h().search_db->with([](db::Connection& conn) {
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(conn.raw(),
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                         "WHERE i < 100000) SELECT count(*) FROM n",
                         -1, &stmt, nullptr);
      const int rc = sqlite3_step(stmt);
      sqlite3_finalize(stmt);
      return rc;
    });
  };
  const auto running = h().search->with([&](SearchState& s) { return ++s.generation; });
  h().running_generation->store(running);
  EXPECT_EQ(run_statement(), SQLITE_ROW) << "the search's first statement";
  search_ux::set_search_scope(h(), *api_, search_ux::folder_scope_from_path(home_.library()));
  EXPECT_EQ(run_statement(), SQLITE_INTERRUPT) << "the statement after the cancel";
  EXPECT_EQ(run_statement(), SQLITE_INTERRUPT) << "and every later one of that search";
  h().running_generation->store(0);
  EXPECT_EQ(run_statement(), SQLITE_ROW) << "other work on the connection";
  const auto next = h().search->with([](const SearchState& s) { return s.generation; });
  h().running_generation->store(next);
  EXPECT_EQ(run_statement(), SQLITE_ROW) << "the search that took its place";
  h().running_generation->store(0);
}

TEST_F(ControllerOps, ClearingTheSearch) {
  start_indexed();
  // A running search, published results and the user's choices.
  const auto running = h().search->with([&](SearchState& s) {
    s.query = "voltage";
    s.hits.resize(3);
    s.highlight_terms = {"voltage"};
    s.dismissed_keys = {"k"};
    s.expanded_cards = {1};
    s.collapsed_cards = {2};
    s.case_sensitive = true;
    s.filters.pages_min = 4u;
    s.scope = search_ux::folder_scope_from_path(home_.library());
    return ++s.generation;
  });
  h().running_generation->store(running);
  api_->write_query_blank(false);
  api_->write_compare_mode(true);
  api_->write_active_side(1);
  for (int side : {0, 1}) {
    ui::ViewerSideRecord r = api_->side(side)->record();
    r.open = true;
    r.title = QStringLiteral("a.pdf");
    r.file_id = 3;
    api_->side(side)->assign(r);
    ViewerPageRequest open;
    open.file_id = 3;
    h().viewer->with([&](ViewerState& v) { v.sides[side].open_request = open; });
  }
  const auto side1_render = h().side_requests->next(1);
  const auto side0_render = h().side_requests->next(0);

  BlockedStatement statement(*h().search_db);
  ControllerHandle own = with_own_triggers();
  clear_search(own, *api_);
  EXPECT_EQ(statement.finish(), SQLITE_INTERRUPT);
  h().running_generation->store(0);
  EXPECT_TRUE(is_search_superseded(h(), running)) << "nothing of it is published";
  EXPECT_TRUE(drain(*own.search_trigger).empty());

  h().search->with([&](const SearchState& s) {
    EXPECT_TRUE(s.query.empty());
    EXPECT_TRUE(s.hits.empty() && s.highlight_terms.empty() && s.dismissed_keys.empty());
    EXPECT_TRUE(s.expanded_cards.empty() && s.collapsed_cards.empty());
    EXPECT_TRUE(s.case_sensitive) << "options stay";
    EXPECT_EQ(s.filters.pages_min, std::optional(4u)) << "filters stay";
    EXPECT_TRUE(s.scope.has_value()) << "the scope stays";
  });
  EXPECT_TRUE(api_->query_blank());
  EXPECT_FALSE(api_->side(1)->record().open) << "the active compare side is emptied";
  EXPECT_TRUE(api_->side(0)->record().open) << "side 0 keeps its page";
  EXPECT_FALSE(take_viewer_side_page(h(), 1));
  EXPECT_TRUE(take_viewer_side_page(h(), 0));
  EXPECT_NE(h().side_requests->current(1), side1_render) << "its render in flight is dropped";
  EXPECT_EQ(h().side_requests->current(0), side0_render);
}

TEST_F(ControllerOps, ARebuiltIndexForgetsTheResultsOfTheOldOneAndSearchesAgain) {
  start_indexed();
  // Results and folded cards keyed by ids of the damaged index.
  const auto before = h().search->with([&](SearchState& s) {
    s.query = "voltage";
    s.hits.resize(2);
    s.hits[0].file_id = 7;
    s.expanded_cards = {7};
    s.collapsed_cards = {8};
    s.case_sensitive = true;
    return ++s.generation;
  });
  ui::CardRow card;
  card.file_id = 7;
  api_->result_cards()->set_rows({card});
  api_->write_has_results(true);

  ControllerHandle own = with_own_triggers();
  show_index_replaced(own, *api_);

  h().search->with([&](const SearchState& s) {
    EXPECT_EQ(s.query, "voltage") << "the search is run again on the new index";
    EXPECT_TRUE(s.hits.empty());
    EXPECT_TRUE(s.expanded_cards.empty() && s.collapsed_cards.empty())
        << "another file takes these ids in the new index";
    EXPECT_GT(s.generation, before);
    EXPECT_TRUE(s.case_sensitive);
  });
  EXPECT_TRUE(api_->result_cards()->rows().empty()) << "no card holds an old id";
  EXPECT_FALSE(api_->has_results());
  EXPECT_EQ(drain(*own.search_trigger), std::vector<std::uint8_t>{kTriggerRefresh});
}

// ---- library and recent searches -----------------------------------------

TEST_F(ControllerOps, LibraryRows) {
  start_indexed();
  const fs::path file = appdata::library_path(home_.dirs());
  auto open = [&](const fs::path& path) {
    library::update_library_entry(h(), *api_, path);
    settle_pool(h());
  };
  auto history = [&] {
    std::vector<QString> names;
    for (const auto& row : api_->history_rows()->rows()) names.push_back(row.path);
    return names;
  };
  const fs::path a = home_.path() / "a/Report.pdf";
  const fs::path b = home_.path() / "a/report.pdf";
  open(a);
  const auto written = file_identity(file);
  ASSERT_NE(written, -1);
  open(a);
  EXPECT_EQ(file_identity(file), written) << "the same PDF opened twice rewrites nothing";
  open(b);
  EXPECT_EQ(history(), (std::vector<QString>{ui_path_text(b), ui_path_text(a)}))
      << "case makes two entries";
  open(a);
  EXPECT_EQ(history().front(), ui_path_text(a)) << "a PDF further down moves to the top";
  for (int i = 0; i < 98; ++i) open(home_.path() / ("n" + std::to_string(i) + ".pdf"));
  EXPECT_EQ(api_->history_rows()->count(), 100);
  EXPECT_EQ(history().back(), ui_path_text(b));
  open(home_.path() / "n98.pdf");
  EXPECT_EQ(api_->history_rows()->count(), 100);
  EXPECT_EQ(history().back(), ui_path_text(a)) << "the 101st drops the oldest";
  open(home_.path() / "n99.pdf");
  EXPECT_TRUE(run_until([&] {
    return appdata::load_library(home_.dirs()).history.size() == 100 &&
           appdata::load_library(home_.dirs()).history.front() == home_.path() / "n99.pdf";
  }));

  // Favourites: starred in the history and the compare side's star follows.
  ViewerPageRequest shown;
  shown.path = home_.path() / "n99.pdf";
  shown.file_id = 9;
  h().viewer->with([&](ViewerState& v) { v.sides[1].open_request = shown; });
  EXPECT_TRUE(library::toggle_library_favourite(h(), *api_, shown.path));
  EXPECT_TRUE(api_->side(1)->record().favourite);
  EXPECT_TRUE(api_->history_rows()->rows().front().favourite) << "a favourite in the history";
  EXPECT_EQ(api_->favourite_rows()->count(), 1);
  EXPECT_FALSE(library::toggle_library_favourite(h(), *api_, shown.path));
  EXPECT_FALSE(api_->side(1)->record().favourite);
  EXPECT_EQ(api_->favourite_rows()->count(), 0);
  settle_pool(h());
  EXPECT_TRUE(appdata::load_library(home_.dirs()).favourites.empty());
}

TEST_F(ControllerOps, AnUnwritableLibraryWarnsOnceAndTheWindowKeepsTheChange) {
  start_indexed();
  library::update_library_entry(h(), *api_, home_.path() / "x.pdf");
  settle_pool(h());
  marl_testing::LogCapture log("marlpdf::controller::library");
  marl_testing::ReadOnlyFile locked(appdata::library_path(home_.dirs()));
  ASSERT_TRUE(locked.ok());
  library::update_library_entry(h(), *api_, home_.path() / "y.pdf");
  settle_pool(h());
  EXPECT_EQ(log.count("warning failed to save library: "), 1);
  EXPECT_EQ(api_->history_rows()->count(), 2);
}

TEST_F(ControllerOps, AFailedSaveOfTheLibraryOrTheHistoryIsShownInTheWindow) {
  start_indexed();
  struct Row {
    const char* name;
    fs::path file;
    std::function<void()> change;
    const char* toast;
  };
  const Row rows[] = {
      {"library", appdata::library_path(home_.dirs()),
       [&] { library::toggle_library_favourite(h(), *api_, home_.path() / "x.pdf"); },
       "Could not save library: "},
      {"history", appdata::search_history_path(home_.dirs()),
       [&] {
         h().search->with([](SearchState& s) { s.query = "relay"; });
         record_search_history_task(h());
       },
       "Could not save search history: "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(marl_core::appdata::write_file_atomically(row.file, "{}"));
    marl_testing::ReadOnlyFile locked(row.file);
    ASSERT_TRUE(locked.ok());
    const int serial = api_->toast_serial();
    row.change();
    settle_pool(h());
    ASSERT_TRUE(run_until([&] { return api_->toast_serial() == serial + 1; }));
    EXPECT_TRUE(api_->toast_text().startsWith(row.toast)) << api_->toast_text().toStdString();
  }
}

TEST(LibraryBreadcrumb, Rows) {
  const auto home = marl_core::paths::make_path_key("/home/u");
  struct Row {
    const char* pdf;
    const char* crumb;
  };
  const Row rows[] = {
      {"/home/u/x.pdf", "Home"},
      {"/home/u/Documents/Specs/x.pdf", "Documents \u203A Specs"},
      {"/mnt/data/x.pdf", "mnt \u203A data"},
      {"/home/user2/x.pdf", "home \u203A user2"},
      {"/x.pdf", ""},
  };
  for (const auto& row : rows)
    EXPECT_EQ(library::folder_breadcrumb(row.pdf, home), row.crumb) << row.pdf;
  const auto entry = library::library_row("/home/u/Documents/x.pdf", home, true);
  EXPECT_EQ(entry.name, "x.pdf");
  EXPECT_EQ(entry.folder, "Documents");
  EXPECT_TRUE(entry.favourite);
}

TEST_F(ControllerOps, RecentSearchRows) {
  start_indexed();
  const fs::path file = appdata::search_history_path(home_.dirs());
  auto record = [&](const std::string& query) {
    h().search->with([&](SearchState& s) { s.query = query; });
    record_search_history_task(h());
    settle_pool(h());
    marl_testing::drain_events();
    return appdata::load_search_history(home_.dirs()).patterns;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(record(" voltage "), V{"voltage"});
  const auto written = file_identity(file);
  EXPECT_EQ(record("voltage"), V{"voltage"});
  EXPECT_EQ(file_identity(file), written) << "no second write";
  EXPECT_EQ(record("   "), V{"voltage"}) << "a blank query changes nothing";
  EXPECT_EQ(record("Voltage"), (V{"Voltage", "voltage"}));
  fs::remove(file);
  record("a");
  record("b");
  EXPECT_EQ(record("a"), (V{"a", "b"}));
  for (const char* q : {"c", "d", "e", "f"}) record(q);
  EXPECT_EQ(record("g"), (V{"g", "f", "e", "d", "c"}));
  EXPECT_EQ(api_->recent_searches()->rows(), (std::vector<QString>{"g", "f", "e", "d", "c"}));
}

// ---- folders -------------------------------------------------------------

TEST_F(ControllerOps, AddingFolders) {
  const fs::path root = home_.library();
  fs::create_directories(root / "sub");
  fs::create_directories(home_.path() / "other" / "inner");
  start_indexed([&](auto& s) { s.roots = {root, home_.path() / "other" / "inner"}; });
  auto add = [&](std::optional<fs::path> folder) {
    auto picker = std::make_shared<ScriptedPicker>(std::deque{std::move(folder)});
    add_folder_to_index_task(h(), picker);
    settle_pool(h());
    marl_testing::drain_events();
    EXPECT_EQ(picker->titles, std::vector<std::string>{"Add folder to index"});
    return read_current_settings(h()).roots;
  };
  const int toasts = api_->toast_serial();

  EXPECT_EQ(add(std::nullopt).size(), 2u) << "cancel changes nothing";
  EXPECT_EQ(add(root), (std::vector<fs::path>{root, home_.path() / "other" / "inner"}))
      << "a folder already in the roots";
  EXPECT_EQ(api_->toast_serial(), toasts) << "no toast";
  EXPECT_EQ(api_->indexed_folder_rows()->count(), 2) << "lists re-posted";

  add(root / "sub");
  EXPECT_EQ(api_->toast_text(),
            QString::fromStdString("Already indexed as part of " + root.string()));

  const auto roots = add(home_.path() / "other");
  EXPECT_EQ(roots, (std::vector<fs::path>{root, home_.path() / "other"}))
      << "the nested root gives way and the new folder is last";
  EXPECT_EQ(api_->indexed_folder_rows()->count(), 2);
}

TEST_F(ControllerOps, AddingAFolderWhileTheFirstRunCardShows) {
  start_indexed();
  api_->write_onboarding_visible(true);
  api_->candidate_folder_rows()->set_rows({});
  const fs::path folder = home_.path() / "Papers";
  fs::create_directories(folder);
  for (int i = 0; i < 2; ++i) {
    add_folder_to_index_task(h(),
                             std::make_shared<ScriptedPicker>(std::deque{std::optional(folder)}));
    settle_pool(h());
    marl_testing::drain_events();
  }
  ASSERT_EQ(api_->candidate_folder_rows()->count(), 1);
  const auto row = api_->candidate_folder_rows()->rows().front();
  EXPECT_EQ(row.label, "Papers");
  EXPECT_TRUE(row.checked);
}

TEST_F(ControllerOps, SkippingFolders) {
  start_indexed();
  const fs::path skip = home_.library() / "old";
  const int toasts = api_->toast_serial();
  for (int i = 0; i < 2; ++i) {
    exclude_folder_task(h(), std::make_shared<ScriptedPicker>(std::deque{std::optional(skip)}));
    settle_pool(h());
    marl_testing::drain_events();
  }
  exclude_folder_task(
      h(), std::make_shared<ScriptedPicker>(std::deque<std::optional<fs::path>>{std::nullopt}));
  settle_pool(h());
  EXPECT_EQ(read_current_settings(h()).exclude_roots, std::vector<fs::path>{skip});
  EXPECT_EQ(appdata::load_settings(home_.dirs()).exclude_roots, std::vector<fs::path>{skip});
  EXPECT_EQ(api_->skipped_folder_rows()->rows(),
            std::vector<QString>{QString::fromStdString(skip.string())});
  EXPECT_EQ(api_->toast_serial(), toasts) << "no message";
}

TEST(KnownUserFolders, WalkingOrder) {
  // Download, desktop and document folders are walked first; the rest keep
  // their order (a folder whose name starts with "." too).
  std::vector<fs::path> roots = {"/home/u/Music", "/home/u/Documents", "/home/u/.papers",
                                 "/home/u/Downloads", "/mnt/desktop-copies"};
  marl_core::indexer::sort_roots_by_priority(roots);
  EXPECT_EQ(roots,
            (std::vector<fs::path>{"/home/u/Documents", "/home/u/Downloads", "/mnt/desktop-copies",
                                   "/home/u/Music", "/home/u/.papers"}));
  EXPECT_FALSE(marl_core::indexer::is_not_known_user_folder("/home/u/Documents"));
  EXPECT_TRUE(marl_core::indexer::is_not_known_user_folder("/home/u/.papers"));
}

TEST_F(ControllerOps, SearchInAFolder) {
  const fs::path root = home_.library();
  const fs::path skipped = root / "old";
  // Folders picked through links: into the library, and into its skipped
  // folder.
  fs::create_directories(root / "a" / "b");
  fs::create_directories(skipped / "x");
  fs::create_directory_symlink(root / "a", home_.path() / "linked");
  fs::create_directory_symlink(skipped, home_.path() / "linked-old");
  start_indexed([&](auto& s) { s.exclude_roots = {skipped}; });
  struct Row {
    const char* name;
    fs::path chosen;
    const char* toast;  // none: accepted as the scope
    fs::path scope = {};  // the scope's folder when it is not `chosen`
  };
  const Row rows[] = {
      {"the root", root, nullptr},
      {"a subfolder", root / "a" / "b", nullptr},
      {"a parent of a root", root.parent_path(), "That folder isn't one of your indexed folders"},
      {"a skipped folder", skipped, "That folder is excluded from the index"},
      {"inside a skipped folder", skipped / "x", "That folder is excluded from the index"},
      {"through a link", home_.path() / "linked" / "b", nullptr, root / "a" / "b"},
      {"a skipped folder through a link", home_.path() / "linked-old" / "x",
       "That folder is excluded from the index"},
  };
  for (const auto& row : rows) {
    search_ux::set_search_scope(h(), *api_, std::nullopt);
    auto picker = std::make_shared<ScriptedPicker>(std::deque{std::optional(row.chosen)});
    const int toasts = api_->toast_serial();
    search_ux::search_in_folder_task(h(), picker);
    marl_testing::drain_events();
    EXPECT_EQ(picker->titles, std::vector<std::string>{"Search in a folder"});
    EXPECT_EQ(picker->starts.front(), std::optional(root)) << "starts at the first root";
    if (row.toast) {
      EXPECT_EQ(api_->toast_text(), row.toast) << row.name;
      EXPECT_EQ(api_->scope_kind(), 0) << row.name;
    } else {
      EXPECT_EQ(api_->toast_serial(), toasts) << row.name;
      EXPECT_EQ(api_->scope_kind(), 2) << row.name;
      if (!row.scope.empty())
        EXPECT_EQ(api_->scope_path(), shown_path(row.scope)) << row.name;
    }
  }
  // Without any folder to index nothing is accepted.
  apply_settings(h(), [](auto& s) { s.roots.clear(); });
  search_ux::set_search_scope(h(), *api_, std::nullopt);
  search_ux::search_in_folder_task(
      h(), std::make_shared<ScriptedPicker>(std::deque{std::optional(root)}));
  marl_testing::drain_events();
  EXPECT_EQ(api_->toast_text(), "That folder isn't one of your indexed folders");
  EXPECT_EQ(api_->scope_kind(), 0);
}

// ---- index reset ----------------------------------------------------------

TEST_F(ControllerOps, ResettingTheIndexEmptiesItAndTheRescanFillsItAgain) {
  start_indexed();
  ASSERT_TRUE(
      run_until([&] { return api_->indexed_file_count() == 3; }, std::chrono::seconds(30)) ||
      indexed_files_now() == 3);
  h().query_vector_cache->with([](auto& cache) { cache.emplace(); });
  h().chunk_index->with([](marl_core::query::ChunkIndex& index) { index.model = "m"; });

  // The count the window shows with the toast: on a busy machine the rescan
  // may have filled the index again before the test looks.
  QString count_with_toast;
  QObject watching;
  QObject::connect(api_.get(), &ui::AppWindowApi::toast_serial_changed, &watching, [&] {
    if (api_->toast_text() == "Index cleared") count_with_toast = api_->indexed_count_text();
  });

  // What the delete-index handler does: no confirmation step.
  // Another thread holds the writer's lock, as an indexer pass does.
  std::latch held(1);
  std::latch release(1);
  std::jthread pass([&] {
    h().index_db->with([&](marl_core::db::Connection&) {
      held.count_down();
      release.wait();
    });
  });
  held.wait();
  clear_search(h(), *api_);
  reset_index_task(h());
  // A reset during an indexer pass waits for the writer's lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(indexed_files_now(), 3);
  release.count_down();
  pass.join();

  EXPECT_TRUE(run_until([&] { return !count_with_toast.isEmpty(); }));
  EXPECT_EQ(count_with_toast, "0 PDFs indexed");
  EXPECT_FALSE(h().query_vector_cache->with([](auto& cache) { return cache.has_value(); }));
  EXPECT_TRUE(h().chunk_index->with([](marl_core::query::ChunkIndex& index) {
    return index.model.empty();
  })) << "a search by meaning right after uses no old vector";
  EXPECT_TRUE(run_until([&] { return indexed_files_now() == 3; }, std::chrono::seconds(60)))
      << "the rescan fills the index again";
  EXPECT_EQ(read_current_settings(h()).roots, std::vector<fs::path>{home_.library()});
}

TEST_F(ControllerOps, AFailingResetShowsWhyAndKeepsTheCounts) {
  start_indexed();
  api_->write_indexed_file_count(3);
  api_->write_indexed_count_text("3 PDFs indexed");
  h().index_db->with([](marl_core::db::Connection& conn) {
    ASSERT_EQ(sqlite3_exec(conn.raw(), "PRAGMA query_only = 1", nullptr, nullptr, nullptr),
              SQLITE_OK);
  });
  reset_index_task(h());
  EXPECT_TRUE(run_until([&] { return api_->toast_text().startsWith("Could not clear index: "); }));
  EXPECT_EQ(api_->indexed_count_text(), "3 PDFs indexed");
  h().index_db->with([](marl_core::db::Connection& conn) {
    sqlite3_exec(conn.raw(), "PRAGMA query_only = 0", nullptr, nullptr, nullptr);
  });
}

// ---- opening outside -------------------------------------------------------

TEST_F(ControllerOps, OpeningOutsideOrRevealing) {
  marl_testing::TempDir bin;
  home_.env().set("PATH", bin.path().string());
  start_indexed();
  const fs::path pdf = home_.library() / "power-supply.pdf";

  // Neither a file manager nor xdg-open: one toast.
  open_externally_or_reveal(h(), *api_, pdf, 1, true);
  EXPECT_TRUE(run_until([&] { return api_->toast_text().startsWith("Could not reveal file: "); }));

  // No viewer at all: one toast and no history change.
  int toasts = api_->toast_serial();
  open_externally_or_reveal(h(), *api_, pdf, 3, false);
  EXPECT_TRUE(run_until([&] { return api_->toast_text().startsWith("Could not open PDF: "); }));
  EXPECT_EQ(api_->toast_serial(), toasts + 1);
  settle_pool(h());
  EXPECT_EQ(api_->history_rows()->count(), 0);

  // xdg-open that finds no program for the file (no PDF viewer, no file
  // manager): the same toasts, with its reason, and no history change.
  const fs::path xdg = marl_testing::write_stub_program(bin.path(), "xdg-open", 3);
  const std::string no_program = "xdg-open found no program to open it with (exit status 3)";
  for (const bool reveal : {false, true}) {
    SCOPED_TRACE(reveal ? "show in folder" : "open in viewer");
    toasts = api_->toast_serial();
    open_externally_or_reveal(h(), *api_, pdf, 3, reveal);
    EXPECT_TRUE(run_until([&] { return api_->toast_serial() == toasts + 1; }));
    EXPECT_EQ(api_->toast_text().toStdString(),
              (reveal ? "Could not reveal file: " : "Could not open PDF: ") + no_program);
    EXPECT_TRUE(marl_testing::recorded_argv(xdg)) << "xdg-open was asked";
  }
  settle_pool(h());
  EXPECT_EQ(api_->history_rows()->count(), 0);

  const fs::path evince = marl_testing::write_stub_program(bin.path(), "evince");
  open_externally_or_reveal(h(), *api_, pdf, 0, false);
  EXPECT_EQ(marl_testing::wait_for_recorded_argv(evince),
            (std::vector<std::string>{"-i", "1", pdf.string()}))
      << "page 0 opens page 1";
  settle_pool(h());
  EXPECT_EQ(api_->history_rows()->count(), 1);
  // The history entry is made on the UI thread once the viewer has started,
  // and saved on the pool after that.
  settle_pool(h());
  const auto written = file_identity(appdata::library_path(home_.dirs()));
  ASSERT_NE(written, -1);
  open_externally_or_reveal(h(), *api_, pdf, 2, false);
  settle_pool(h());
  settle_pool(h());
  EXPECT_EQ(file_identity(appdata::library_path(home_.dirs())), written)
      << "a file already first in the history is not saved again";
}

// ---- registration and the close request ------------------------------------

TEST_F(ControllerOps, InstallingTwiceLeavesOneHandler) {
  start_indexed();
  int runs = 0;
  for (int i = 0; i < 2; ++i)
    controller_->callbacks->install(&ui::AppWindowApi::close_requested, [&runs] { ++runs; });
  emit api_->close_requested();
  EXPECT_EQ(runs, 1);
  // Registering everything again replaces that handler too, and a second
  // registration adds none.
  const std::size_t manual = controller_->callbacks->size();
  register_window_callbacks(*controller_->callbacks, controller_->handle, controller_->window,
                            [] { return false; }, controller_->folder_picker);
  const std::size_t registered = controller_->callbacks->size();
  EXPECT_GE(registered, manual);
  register_window_callbacks(*controller_->callbacks, controller_->handle, controller_->window,
                            [] { return false; }, controller_->folder_picker);
  EXPECT_EQ(controller_->callbacks->size(), registered);

  // A window-bound handler whose window object is gone does nothing.
  int bound_runs = 0;
  auto handler =
      window_bound(h(), [&](const ControllerHandle&, ui::AppWindowApi&) { ++bound_runs; });
  handler();
  EXPECT_EQ(bound_runs, 1);
  ControllerHandle gone = h();
  gone.window = nullptr;
  window_bound(gone, [&](const ControllerHandle&, ui::AppWindowApi&) { ++bound_runs; })();
  EXPECT_EQ(bound_runs, 1);
}

TEST_F(ControllerOps, TheCloseRequestHidesTheWindowAndEndsTheLoopWithoutATray) {
  for (bool keep_in_tray : {false, true}) {
    start_indexed([&](auto& s) { s.keep_in_tray = keep_in_tray; });
    window_->show();
    emit api_->close_requested();
    EXPECT_FALSE(window_->isVisible()) << keep_in_tray;
    EXPECT_EQ(marl_testing::run_event_loop(std::chrono::seconds(5)), 0)
        << "without a tray the loop ends either way";
    if (keep_in_tray) {
      // With a tray to come back through, the window stays in it.
      window_->show();
      on_close_window(h(), controller_->window, true);
      EXPECT_FALSE(window_->isVisible());
      EXPECT_EQ(marl_testing::run_event_loop(std::chrono::milliseconds(500)), 7)
          << "the loop goes on";
    }
    controller_.reset();
  }
}

// ---- the update check ------------------------------------------------------

using UpdateCheck = ControllerOps;

TEST_F(UpdateCheck, ANewerVersion) {
  marl_testing::UpdateHost host(home_, R"({"version":"9.0.0","files":{}})");
  start_indexed();
  for (bool asked : {true, false}) {
    api_->write_update_status_text({});
    const int toasts = api_->toast_serial();
    spawn_update_check_thread(h(), asked);
    EXPECT_TRUE(
        run_until([&] { return !api_->update_status_text().isEmpty() && !api_->update_busy(); }));
    EXPECT_EQ(api_->update_status_text(), "Version 9.0.0 is available.");
    EXPECT_TRUE(api_->update_available());
    if (asked) {
      EXPECT_EQ(api_->toast_serial(), toasts) << "the status line only";
    } else {
      EXPECT_EQ(api_->toast_text(), "MarlPdf 9.0.0 is available. See Settings.");
    }
  }
}

TEST_F(UpdateCheck, AnUnreachableHost) {
  start_indexed();  // the test home's host is closed
  for (bool asked : {false, true}) {
    marl_testing::LogCapture log("marlpdf::controller");
    api_->write_update_status_text(QStringLiteral("old"));
    spawn_update_check_thread(h(), asked);
    EXPECT_TRUE(run_until(
        [&] { return log.count("warning update check failed: ") == 1 && !api_->update_busy(); }));
    marl_testing::drain_events();
    EXPECT_EQ(api_->update_status_text(), asked ? "Could not check. Are you online?" : "") << asked;
    EXPECT_EQ(log.count("warning update check failed: "), 1);
  }
}

// While it lives, every new thread of the process asks for a stack larger
// than the address space, so none can be made.
class NoNewThreads {
 public:
  NoNewThreads() {
    ::pthread_getattr_default_np(&saved_);
    pthread_attr_t huge;
    ::pthread_attr_init(&huge);
    ::pthread_attr_setstacksize(&huge, std::size_t{1} << 47);
    ::pthread_setattr_default_np(&huge);
    ::pthread_attr_destroy(&huge);
  }
  ~NoNewThreads() {
    ::pthread_setattr_default_np(&saved_);
    ::pthread_attr_destroy(&saved_);
  }

 private:
  pthread_attr_t saved_;
};

// A check whose thread cannot be made ends like a failed check: the button
// is not left busy (and "Checking…") until the program ends.
TEST_F(UpdateCheck, ACheckWhoseThreadCannotStartShowsTheFailure) {
  start_indexed();
  // The indexer's scans make threads of their own: none may run meanwhile.
  ASSERT_TRUE(controller_->services->stop_main_task());
  for (bool asked : {false, true}) {
    marl_testing::LogCapture log("marlpdf::controller");
    api_->write_update_status_text(QStringLiteral("old"));
    {
      NoNewThreads none;
      spawn_update_check_thread(h(), asked);
    }
    // What was posted, show_checking first, is shown.
    marl_testing::drain_events();
    EXPECT_TRUE(run_until([&] { return !api_->update_busy(); }, std::chrono::seconds(2))) << asked;
    EXPECT_EQ(api_->update_status_text(), asked ? "Could not check. Are you online?" : "") << asked;
    EXPECT_EQ(log.count("warning update check failed: "), 1) << asked;
  }
}

TEST_F(UpdateCheck, TwoQuickChecksPostTwoResults) {
  marl_testing::UpdateHost host(home_, R"({"version":"0.5.1","files":{}})");
  start_indexed();
  marl_testing::SignalRecorder recorder(*api_);
  spawn_update_check_thread(h(), true);
  spawn_update_check_thread(h(), true);
  EXPECT_TRUE(run_until([&] {
    return host.server.requests().size() == 2 &&
           api_->update_status_text() == "You are up to date.";
  }));
  marl_testing::drain_events();
  // Busy once for both, and not busy from the first result on.
  QStringList busy_changes;
  for (const auto& e : recorder.emissions())
    if (e.name == "update_busy_changed" || e.name == "update_status_text_changed")
      busy_changes << e.name;
  EXPECT_EQ(busy_changes, (QStringList{"update_busy_changed", "update_status_text_changed",
                                       "update_busy_changed", "update_status_text_changed"}));
  EXPECT_FALSE(api_->update_busy());
}

// What the install thread shows, as the window gets it.
TEST_F(ControllerOps, TheInstallThreadsStepsArePostedToTheWindow) {
  start_indexed();
  const marl_core::update::InstallUi ui = install_ui_poster(window_ref(h()));
  struct Row {
    const char* name;
    std::function<void()> step;
    const char* text;
    bool busy;
  };
  const Row rows[] = {
      {"progress", [&] { ui.show_progress(50); }, "Downloading\u2026 50%", true},
      {"almost done", [&] { ui.show_progress(99); }, "Downloading\u2026 99%", true},
      {"restarting", [&] { ui.show_restarting(); }, "Restarting\u2026", true},
      {"a failure", [&] { ui.show_failure("stopped"); },
       "Could not update (stopped). Download it from the website.", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    api_->write_update_busy(true);
    api_->write_update_status_text(QStringLiteral("before"));
    // From the install thread, as it runs.
    std::thread(row.step).join();
    EXPECT_EQ(api_->update_status_text(), "before") << "posted, not set from that thread";
    marl_testing::drain_events();
    EXPECT_EQ(api_->update_status_text(), QString(row.text));
    EXPECT_EQ(api_->update_busy(), row.busy);
  }
}

TEST_F(ControllerOps, ASearchIsSupersededAsSoonAsTheGenerationMoves) {
  start_indexed();
  const auto generation = h().search->with([&](SearchState& s) { return s.generation; });
  EXPECT_FALSE(is_search_superseded(h(), generation));
  h().search->with([&](SearchState& s) { bump_search_generation(h(), s); });
  EXPECT_TRUE(is_search_superseded(h(), generation));
}

}  // namespace
}  // namespace marlpdf::controller
