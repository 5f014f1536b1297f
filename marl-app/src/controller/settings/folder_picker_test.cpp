// The folder chooser: where it opens, the bytes of the folder it answers
// with (Qt's own dialog on the offscreen platform, and URLs as the desktop's
// chooser sends them), and that the window's "Folder…" asks the
// controller's picker.

#include "controller/settings/folder_picker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <deque>
#include <optional>

#include "controller/settings/folders.h"
#include "testing/controller_fixture.h"
#include "testing/controller_tasks.h"
#include "testing/qt/run_until.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace marlpdf::controller {
namespace {

namespace fs = std::filesystem;

// A folder name as Qt spells it: bytes that are not UTF-8 become U+FFFD.
QString qt_spelling(const fs::path& path) {
  return QString::fromUtf8(path.native().data(), static_cast<qsizetype>(path.native().size()));
}

class FolderChooser : public ::testing::Test {
 protected:
  FolderChooser() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QApplication>(argc_, argv_);
    for (const auto& folder : {latin1_, twin_a_, twin_b_, plain_ / "inner"})
      fs::create_directories(folder);
  }

  QFileDialog* open_dialog() {
    QFileDialog* found = nullptr;
    marl_testing::run_until([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) found = d;
      return found != nullptr;
    });
    return found;
  }

  marl_testing::TempDir dir_;
  const fs::path latin1_ = dir_.path() / "caf\xe9 notes";  // Latin-1, not UTF-8
  const fs::path twin_a_ = dir_.path() / "twin\xfe";
  const fs::path twin_b_ = dir_.path() / "twin\xff";
  const fs::path plain_ = dir_.path() / "plain";
  int argc_ = 1;
  char name_[8] = "marlpdf";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

TEST_F(FolderChooser, AnswersWithTheFoldersBytes) {
  const QString base = qt_spelling(dir_.path());
  struct Row {
    const char* name;
    QUrl url;
    std::optional<fs::path> folder;
  };
  const Row rows[] = {
      {"Qt's spelling", QUrl::fromLocalFile(qt_spelling(latin1_)), latin1_},
      {"the portal's bytes", QUrl(QStringLiteral("file://") + base + "/caf%E9%20notes"), latin1_},
      {"inside it", QUrl::fromLocalFile(qt_spelling(latin1_ / "..") + "/plain/inner"),
       latin1_ / ".." / "plain" / "inner"},
      {"plain", QUrl::fromLocalFile(qt_spelling(plain_)), plain_},
      {"two names spelled alike", QUrl::fromLocalFile(qt_spelling(twin_a_)), std::nullopt},
      {"one of them by its bytes", QUrl(QStringLiteral("file://") + base + "/twin%FF"), twin_b_},
      {"missing", QUrl::fromLocalFile(base + "/nowhere"), std::nullopt},
      {"not a local file", QUrl(QStringLiteral("https://example.org/x")), std::nullopt},
  };
  for (const auto& row : rows) {
    const auto got = chosen_folder_path(row.url);
    ASSERT_EQ(got.has_value(), row.folder.has_value()) << row.name;
    if (got) {
      EXPECT_EQ(got->native(), row.folder->native()) << row.name;
    }
  }
}

// Qt's own dialog keeps its history and last folder in Qt's settings; they
// are written to the program's config folder, not to ~/.config.
TEST_F(FolderChooser, QtsDialogStateIsKeptInTheProgramsConfigFolder) {
  marl_testing::TempDir config;
  const QString before = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
  keep_toolkit_settings_in(config.path());
  auto picker = default_folder_picker();
  bool answered = false;
  picker->pick("Add folder to index", plain_, [&](std::optional<fs::path>) { answered = true; });
  QFileDialog* dialog = open_dialog();
  ASSERT_NE(dialog, nullptr);
  dialog->reject();
  ASSERT_TRUE(marl_testing::run_until([&] { return answered; }));
  // The dialog saves its state as it goes (deleted on close).
  EXPECT_TRUE(marl_testing::run_until([&] { return fs::exists(config / "QtProject.conf"); }))
      << "Qt's dialog state went elsewhere";
  EXPECT_EQ(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName(),
            QString::fromStdString((config / "QtProject.conf").string()));
  keep_toolkit_settings_in(QFileInfo(before).absolutePath().toStdString());
}

TEST_F(FolderChooser, OpensInTheHomeFolderAndKeepsANameThatIsNotUtf8) {
  marl_testing::ScopedEnv env;
  env.set("HOME", plain_.string());
  ASSERT_NE(fs::current_path(), plain_);
  EXPECT_EQ(picker_start_folder(), plain_);

  auto picker = default_folder_picker();
  std::deque<std::optional<fs::path>> answers;
  picker->pick("Add folder to index", std::nullopt,
               [&](std::optional<fs::path> folder) { answers.push_back(std::move(folder)); });
  QFileDialog* dialog = open_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add folder to index"));
  EXPECT_EQ(QFile::encodeName(dialog->directory().absolutePath()).toStdString(), plain_.native());

  // The user goes to the temporary folder and picks the Latin-1 folder,
  // which Qt's dialog can only spell with U+FFFD.
  dialog->setDirectory(qt_spelling(dir_.path()));
  dialog->selectFile(qt_spelling(latin1_.filename()));
  QMetaObject::invokeMethod(dialog, "accept");
  ASSERT_TRUE(marl_testing::run_until([&] { return !answers.empty(); }));
  ASSERT_TRUE(answers.front().has_value());
  EXPECT_EQ(answers.front()->native(), latin1_.native());

  // A start folder the caller names; one Qt cannot spell opens home
  // instead. Cancel answers none.
  const std::pair<fs::path, fs::path> starts[] = {{plain_ / "inner", plain_ / "inner"},
                                                  {latin1_, plain_}};
  for (const auto& [start, shown] : starts) {
    const std::size_t before = answers.size();
    picker->pick("Search in a folder", start,
                 [&](std::optional<fs::path> folder) { answers.push_back(std::move(folder)); });
    dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QFile::encodeName(dialog->directory().absolutePath()).toStdString(), shown.native());
    dialog->reject();
    ASSERT_TRUE(marl_testing::run_until([&] { return answers.size() == before + 1; }));
    EXPECT_FALSE(answers.back().has_value());
  }
}

class FolderChooserInstalled : public marl_testing::ControllerFixture {};

TEST_F(FolderChooserInstalled, FolderScopeAsksTheControllersPicker) {
  home_.write_settings();
  auto picker = std::make_shared<marl_testing::ScriptedPicker>(
      std::deque<std::optional<fs::path>>{std::nullopt});
  ControllerOptions options;
  options.folder_picker = picker;
  start(std::move(options));
  emit api_->search_in_folder();
  marl_testing::drain_events();
  EXPECT_EQ(picker->titles, std::vector<std::string>{"Search in a folder"});
}

}  // namespace
}  // namespace marlpdf::controller
