// The first-run card's handlers on a real test home: the folder ticks, and
// "Start indexing" with its roots, choices, update check, model readiness,
// rescan, failed settings write and restart.

#include "controller/onboarding/onboarding.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "appdata/app_dirs.h"
#include "appdata/settings.h"
#include "controller/controller.h"
#include "controller/core/state.h"
#include "controller/core/ui_paths.h"
#include "controller/settings/folders.h"
#include "controller/settings/settings_apply.h"
#include "db/embeddings.h"
#include "db/index_db.h"
#include "embed/catalogue.h"
#include "testing/controller_fixture.h"
#include "testing/pdf_fixtures.h"
#include "testing/qt/run_until.h"
#include "testing/read_only_file.h"
#include "testing/update_host.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {
namespace {

namespace fs = std::filesystem;
namespace appdata = marl_core::appdata;
using marl_testing::run_until;

class Onboarding : public marl_testing::ControllerFixture {
 protected:
  // A fresh home (no settings.json) with the given folders under it.
  Controller& start_first_run(const std::vector<std::string>& folders) {
    for (const auto& name : folders) fs::create_directories(home_.path() / name);
    return start();
  }
  const ControllerHandle& h() { return controller_->handle; }

  // Rows as the card shows them: the real folder beside its display text.
  static ui::CandidateFolder row(const std::string& label, const fs::path& folder, bool checked) {
    return {QString::fromStdString(label), ui_path_text(folder), checked, folder};
  }
  std::vector<bool> ticks() {
    std::vector<bool> out;
    for (const auto& r : api_->candidate_folder_rows()->rows()) out.push_back(r.checked);
    return out;
  }
  appdata::AppSettings file_settings() { return appdata::load_settings(home_.dirs()); }
};

TEST_F(Onboarding, TogglingSetsTheGivenStateAndAlwaysReplacesTheList) {
  start_first_run({"Documents", "Downloads"});
  ASSERT_TRUE(api_->onboarding_visible());
  ASSERT_EQ(ticks(), (std::vector<bool>{true, true}));
  int resets = 0;
  QObject::connect(api_->candidate_folder_rows(), &QAbstractItemModel::modelReset,
                   [&resets] { ++resets; });

  struct Step {
    int index;
    bool ticked;
    std::vector<bool> after;
  };
  const Step steps[] = {
      {0, false, {false, true}}, {0, false, {false, true}},  // the value given, not the opposite
      {0, true, {true, true}},  // ticking and unticking twice: as it was
      {1, false, {true, false}}, {2, true, {true, false}},  // past the end: nothing changes
      {-1, true, {true, false}},
  };
  int n = 0;
  for (const Step& step : steps) {
    emit api_->toggle_candidate_folder(step.index, step.ticked);
    ++n;
    EXPECT_EQ(ticks(), step.after) << "step " << n;
    EXPECT_EQ(resets, n) << "step " << n << ": the list is replaced every time";
  }
  EXPECT_FALSE(file_settings().first_run_completed) << "nothing is stored before Start indexing";
}

TEST_F(Onboarding, StartIndexingStoresTheTickedRealFolders) {
  start_first_run({});
  const fs::path docs = home_.path() / "Documents";
  const fs::path downloads = home_.path() / "Downloads";
  const fs::path drive = home_.path() / "drive";
  const fs::path on_drive = drive / "Documents";
  const fs::path hidden = drive / ".cache" / "Papers";
  // A name that is not UTF-8: its text cannot name it; its bytes do.
  const fs::path odd = home_.path() / std::string("caf\xe9 notes");
  for (const auto& dir : {docs, downloads, on_drive, hidden, odd}) fs::create_directories(dir);

  struct Case {
    const char* name;
    std::vector<ui::CandidateFolder> rows;
    std::vector<fs::path> roots;
  };
  const std::vector<Case> cases = {
      {"Documents only",
       {row("Documents", docs, true), row("Downloads", downloads, false)},
       {docs}},
      {"a drive root covers a folder on it",
       {row("Documents", on_drive, true), row("Drive", drive, true)},
       {drive}},
      {"unless the way there is skipped by the walk",
       {row("Drive", drive, true), row("Papers", hidden, true)},
       {drive, hidden}},
      {"nothing ticked", {row("Documents", docs, false)}, {}},
      {"a folder whose name is not UTF-8", {row("odd", odd, true)}, {odd}},
  };
  for (const Case& c : cases) {
    api_->write_onboarding_visible(true);
    api_->candidate_folder_rows()->reset_rows(c.rows);
    emit api_->start_indexing();
    EXPECT_FALSE(api_->onboarding_visible()) << c.name;
    const appdata::AppSettings applied = read_current_settings(h());
    EXPECT_EQ(applied.roots, c.roots) << c.name << ": the indexer's folders";
    EXPECT_TRUE(applied.first_run_completed) << c.name;
    EXPECT_EQ(api_->indexed_folder_rows()->rows(), folder_rows(c.roots)) << c.name;
    for (const auto& root : applied.roots) EXPECT_TRUE(fs::is_directory(root)) << c.name;
    EXPECT_EQ(file_settings().roots, c.roots) << c.name << ": settings.json keeps every byte";
  }
}

TEST_F(Onboarding, AnAddedFolderThatIsUntickedAgainIsNotIndexed) {
  start_first_run({"Documents"});
  const fs::path added = home_.path() / "Papers";
  fs::create_directories(added);
  show_added_folder(h(), added, "Papers", {added});
  ASSERT_EQ(api_->candidate_folder_rows()->count(), 2);
  EXPECT_EQ(api_->candidate_folder_rows()->rows().back().folder, added);
  emit api_->toggle_candidate_folder(1, false);
  emit api_->start_indexing();
  EXPECT_EQ(file_settings().roots, std::vector<fs::path>{home_.path() / "Documents"});
}

TEST_F(Onboarding, StartIndexingAppliesTheChoices) {
  marl_testing::UpdateHost host(home_, R"({"version":"0.0.1","files":{}})");
  struct Case {
    const char* name;
    bool meaning;
    bool updates;
    int profile;
  };
  // Updates off first: a later start with them stored on checks by itself.
  const Case cases[] = {
      {"datasheets, updates off, meaning on", true, false, 0},
      {"articles, updates on, meaning off", false, true, 1},
  };
  std::size_t checks = 0;
  for (const Case& c : cases) {
    api_ = std::make_unique<ui::AppWindowApi>();
    start_first_run({"Documents"});
    const std::uint64_t generation = h().search->with([](SearchState& s) { return s.generation; });
    api_->write_onboarding_search_by_meaning(c.meaning);
    api_->write_check_updates(c.updates);
    api_->write_search_profile(c.profile);
    emit api_->start_indexing();

    const auto profile =
        c.profile == 1 ? appdata::SearchProfile::Articles : appdata::SearchProfile::Datasheets;
    const appdata::AppSettings stored = file_settings();
    EXPECT_EQ(stored.search_profile, profile) << c.name;
    EXPECT_EQ(stored.check_updates, c.updates) << c.name;
    EXPECT_EQ(stored.semantic_enabled, c.meaning) << c.name;
    EXPECT_EQ(api_->semantic_enabled(), c.meaning) << c.name;
    EXPECT_FALSE(api_->semantic_model_ready()) << c.name << ": no profile chosen yet";
    h().search->with([&](SearchState& s) {
      EXPECT_EQ(s.search_profile, profile) << c.name << ": the next search uses it";
      EXPECT_EQ(s.generation, generation) << c.name << ": no search now";
    });
    if (c.updates) {
      ++checks;
      EXPECT_TRUE(run_until([&] { return host.server.requests().size() == checks; })) << c.name;
    }
    EXPECT_NE(api_->update_status_text(), "Checking\u2026") << c.name;
    marl_testing::drain_events();
    controller_.reset();
  }
  EXPECT_EQ(host.server.requests().size(), 1u) << "one check, and only with updates on";
}

TEST_F(Onboarding, ModelIsReadyOnlyOnceAProfileIsChosenAndItsFilesArePresent) {
  ASSERT_EQ(home_.index_library(), 3);
  const auto profile = marl_core::embed::EmbeddingProfile::English;
  {
    // The indexer has chosen English: pages are stored with its model.
    auto opened = marl_core::db::open_index_db(appdata::index_db_path(home_.dirs()));
    ASSERT_TRUE(opened);
    auto pages = marl_core::db::list_pages_to_embed(opened->connection, 0, 1);
    ASSERT_TRUE(pages && !pages->empty());
    const marl_core::db::PageChunkVectors one{pages->front().rowid, {}};
    ASSERT_TRUE(marl_core::db::store_page_embeddings(
        opened->connection, marl_core::embed::model_id(profile), {&one, 1}));
  }
  start_first_run({});
  ASSERT_TRUE(api_->onboarding_visible());
  emit api_->start_indexing();
  EXPECT_TRUE(api_->semantic_enabled());
  EXPECT_FALSE(api_->semantic_model_ready()) << "the model files are missing";

  const fs::path models = appdata::models_dir(home_.dirs());
  for (const auto& file : marl_core::embed::embedder_files(profile))
    marl_testing::write_file_bytes(
        marl_core::embed::model_dir_for_profile(profile, models) / file.file_name, "x");
  api_->write_onboarding_visible(true);
  emit api_->start_indexing();
  EXPECT_TRUE(api_->semantic_model_ready());

  api_->write_onboarding_search_by_meaning(false);
  emit api_->start_indexing();
  EXPECT_FALSE(api_->semantic_model_ready()) << "off: never ready";
}

TEST_F(Onboarding, TheFirstScanIndexesTheTickedFoldersByTheirRealPaths) {
  const fs::path docs = home_.path() / "Documents";
  const fs::path odd = home_.path() / std::string("R\xe9sum\xe9s");
  for (const auto& dir : {docs, odd}) {
    fs::create_directories(dir);
    marl_testing::write_pdf(dir / "relay.pdf",
                            {.pages = {marl_testing::text_page({"Coil voltage of the relay"})}});
  }
  start_first_run({});
  api_->candidate_folder_rows()->reset_rows({row("Documents", docs, true), row("odd", odd, true)});
  api_->write_check_updates(false);
  api_->write_onboarding_search_by_meaning(false);
  emit api_->start_indexing();
  EXPECT_TRUE(run_until([&] { return api_->indexed_file_count() == 2; }))
      << "the rescan walks both folders, the one whose name is not UTF-8 too";
  EXPECT_EQ(file_settings().roots, (std::vector<fs::path>{docs, odd}));

  // The next start reads both folders back from settings.json and its first
  // scan finds what was added to the odd one meanwhile.
  marl_testing::drain_events();
  controller_.reset();
  marl_testing::write_pdf(odd / "coil.pdf",
                          {.pages = {marl_testing::text_page({"Coil resistance table"})}});
  api_ = std::make_unique<ui::AppWindowApi>();
  start();
  EXPECT_FALSE(api_->onboarding_visible());
  EXPECT_TRUE(run_until([&] { return api_->indexed_file_count() == 3; }))
      << "the folder whose name is not UTF-8 is still indexed after a restart";
}

TEST_F(Onboarding, TheCardComesBackOnlyWhenTheSettingsWereNotWritten) {
  struct Case {
    const char* name;
    bool writable;
  };
  for (const Case c : {Case{"written", true}, Case{"not written", false}}) {
    marl_testing::GuiHome home;
    api_ = std::make_unique<ui::AppWindowApi>();
    start();
    ASSERT_TRUE(api_->onboarding_visible()) << c.name;
    {
      std::optional<marl_testing::ReadOnlyFile> locked;
      if (!c.writable) {
        locked.emplace(appdata::settings_path(home.dirs()));
        ASSERT_TRUE(locked->ok()) << c.name;
      }
      emit api_->start_indexing();
      EXPECT_FALSE(api_->onboarding_visible()) << c.name << ": gone for this run";
      marl_testing::drain_events();
      controller_.reset();
    }
    api_ = std::make_unique<ui::AppWindowApi>();
    start();
    EXPECT_EQ(api_->onboarding_visible(), !c.writable) << c.name << ": after a restart";
    controller_.reset();
  }
}

}  // namespace
}  // namespace marlpdf::controller
