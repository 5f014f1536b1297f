// The main window reads, before its first frame, only the QML files that
// frame shows; the other parts are read when they first show, with their
// inputs bound as before.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QQuickItem>
#include <QStringList>

#include "testing/qt/printers.h"
#include "ui/main_window.h"

Q_IMPORT_QML_PLUGIN(MarlPdf_UiPlugin)

namespace marlpdf::ui {
namespace {

// The module's QML files that the engines read while the log exists, named
// relative to the module's folder ("viewer/ViewerPane.qml"). The type
// loader logs each import of each file it reads, the file's URL first (on
// its own thread, hence the lock).
class ReadQmlFiles {
 public:
  ReadQmlFiles() {
    current_ = this;
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.import.debug=true"));
    previous_ = qInstallMessageHandler(&ReadQmlFiles::handle);
  }
  ~ReadQmlFiles() {
    qInstallMessageHandler(previous_);
    QLoggingCategory::setFilterRules(QString());
    current_ = nullptr;
  }
  ReadQmlFiles(const ReadQmlFiles&) = delete;
  ReadQmlFiles& operator=(const ReadQmlFiles&) = delete;

  bool has(const QString& file) const {
    QMutexLocker lock(&mutex_);
    return files_.contains(file);
  }
  QStringList files() const {
    QMutexLocker lock(&mutex_);
    return files_;
  }

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    static const QString prefix = QStringLiteral("qrc:/MarlPdf/Ui/");
    if (QByteArrayView(context.category) != "qt.qml.import") {
      if (current_ && current_->previous_) current_->previous_(type, context, text);
      return;
    }
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 2 || words[0] != u"addLibraryImport:" || !words[1].startsWith(prefix)) return;
    const QString file = words[1].mid(prefix.size());
    QMutexLocker lock(&current_->mutex_);
    if (!current_->files_.contains(file)) current_->files_.append(file);
  }

  static inline ReadQmlFiles* current_ = nullptr;
  QtMessageHandler previous_ = nullptr;
  mutable QMutex mutex_;
  QStringList files_;
};

QObject* item_of(QQuickWindow& window, const char* slot) {
  auto* loader = window.findChild<QObject*>(slot);
  return loader ? loader->property("item").value<QObject*>() : nullptr;
}

TEST(MainWindowStart, ReadsOnlyTheFilesItsFirstFrameShows) {
  ASSERT_TRUE(register_embedded_fonts().has_value());
  ReadQmlFiles read;
  AppWindowApi api;
  auto main = load_main_window(api);
  ASSERT_TRUE(main.has_value()) << main.error().toStdString();
  // What the first frame shows: the left column with its empty results
  // area, and the viewer column with "Nothing open".
  for (const char* shown : {"Main.qml", "search/SearchArea.qml", "results/ResultsArea.qml",
                            "dock/BottomDock.qml", "compare/CompareView.qml",
                            "viewer/ViewerPane.qml", "viewer/ViewerEmptyNotice.qml"})
    EXPECT_TRUE(read.has(shown)) << shown << " not read; read: " << read.files().join(' ').toStdString();
  // What shows only once something is searched, opened, pinned or indexed.
  for (const char* later :
       {"results/ResultsHeaderRow.qml", "results/ResultsScrollList.qml", "results/ResultCard.qml",
        "results/NoMatchPanel.qml", "results/ScopeBar.qml", "library/LibraryListPane.qml",
        "progress/IndexProgressPanel.qml", "window/StatusBubble.qml", "refine/RefinePanel.qml",
        "search/QueryChipRow.qml", "search/ScopeChip.qml", "search/ClearSearchButton.qml",
        "search/RefiningIndicator.qml", "compare/PinsPanel.qml", "viewer/ViewerToolbar.qml",
        "viewer/PageNavigator.qml", "viewer/MatchNavigator.qml", "viewer/ContentsPanel.qml",
        "viewer/SelectionActionBar.qml", "viewer/PageOverlayLayer.qml",
        "viewer/AreaSelectionBox.qml", "viewer/MatchHighlight.qml", "viewer/PageMenu.qml",
        "onboarding/OnboardingPanel.qml", "dialogs/OcrConsentDialog.qml", "dialogs/ModalPanel.qml",
        "settings/SettingsPage.qml"})
    EXPECT_FALSE(read.has(later)) << later << " read before it shows";
}

TEST(MainWindowStart, APartIsReadAndBoundWhenItFirstShows) {
  ASSERT_TRUE(register_embedded_fonts().has_value());
  ReadQmlFiles read;
  AppWindowApi api;
  auto main = load_main_window(api);
  ASSERT_TRUE(main.has_value()) << main.error().toStdString();
  QQuickWindow& window = *main->window;
  EXPECT_EQ(item_of(window, "slot_12"), nullptr);

  // Results arrive: the list is made, bound to the active viewer side.
  api.write_has_results(true);
  QObject* list = item_of(window, "slot_12");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(read.has("results/ResultsScrollList.qml"));
  EXPECT_EQ(list->property("active_side").value<QObject*>(), api.left_side());
  api.write_compare_mode(true);
  api.write_active_side(1);
  EXPECT_EQ(list->property("active_side").value<QObject*>(), api.right_side());
  api.write_compare_mode(false);
  api.write_active_side(0);

  // A page opens: the toolbar and the page navigator are made for the pane.
  ViewerSideRecord page;
  page.title = QStringLiteral("manual.pdf");
  page.open = true;
  page.page_count = 3;
  page.page_width = 400;
  page.page_height = 600;
  api.left_side()->assign(page);
  QObject* pane = window.findChild<QObject*>("viewer_pane");
  ASSERT_NE(pane, nullptr);
  for (const char* slot : {"toolbar_slot", "page_navigator_slot", "match_navigator_slot"}) {
    auto* loader = pane->findChild<QObject*>(slot);
    ASSERT_NE(loader, nullptr) << slot;
    QObject* part = loader->property("item").value<QObject*>();
    ASSERT_NE(part, nullptr) << slot;
    EXPECT_EQ(part->property("pane").value<QObject*>(), pane) << slot;
  }
  EXPECT_TRUE(read.has("viewer/ViewerToolbar.qml"));
  EXPECT_TRUE(read.has("viewer/MatchHighlight.qml"));
}

// The overlays the window shows at once are read while its objects are made
// (shown_overlay_files): each is named by the file its slot loads, and only
// those that show are named.
TEST(MainWindowStart, TheOverlaysItShowsAtOnceAreTheFilesTheirSlotsLoad) {
  ASSERT_TRUE(register_embedded_fonts().has_value());
  struct Overlay {
    void (AppWindowApi::*show)(const bool&);
    const char* slot;
    const char* file;
  };
  const Overlay overlays[] = {
      {&AppWindowApi::write_onboarding_visible, "slot_23", "onboarding/OnboardingPanel.qml"},
      {&AppWindowApi::write_ocr_consent_visible, "slot_25", "dialogs/OcrConsentDialog.qml"},
      {&AppWindowApi::write_notice_visible, "slot_26", "dialogs/ModalPanel.qml"},
  };
  {
    AppWindowApi api;
    EXPECT_TRUE(shown_overlay_files(api).isEmpty())
        << shown_overlay_files(api).join(' ').toStdString();
  }
  for (const Overlay& overlay : overlays) {
    SCOPED_TRACE(overlay.file);
    ReadQmlFiles read;
    AppWindowApi api;
    (api.*overlay.show)(true);
    EXPECT_EQ(shown_overlay_files(api), QStringList{QString::fromLatin1(overlay.file)});
    auto main = load_main_window(api);
    ASSERT_TRUE(main.has_value()) << main.error().toStdString();
    auto* loader = main->window->findChild<QObject*>(overlay.slot);
    ASSERT_NE(loader, nullptr);
    EXPECT_NE(loader->property("item").value<QObject*>(), nullptr) << "the overlay is up";
    // The slot's file, as Main.qml names it.
    const QUrl loaded = QUrl(QStringLiteral("qrc:/MarlPdf/Ui/Main.qml"))
                            .resolved(loader->property("source").toUrl());
    EXPECT_EQ(loaded.toString().toStdString(), std::string("qrc:/MarlPdf/Ui/") + overlay.file);
    EXPECT_TRUE(read.has(overlay.file));
  }
}

}  // namespace
}  // namespace marlpdf::ui
