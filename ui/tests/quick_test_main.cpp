// The Qt Quick Test program of the UI module: runs every tst_*.qml under
// ui/ with the module and its test support (MarlPdf.UiTest) imported, the
// embedded fonts registered, the window's surface format and the mascot's
// image provider, as the application has them.
#include <QtQml/qqmlextensionplugin.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "ui/item_accessibility.h"
#include "ui/main_window.h"
#include "ui/mascot_sheet_provider.h"

Q_IMPORT_QML_PLUGIN(MarlPdf_UiPlugin)
Q_IMPORT_QML_PLUGIN(MarlPdf_UiTestPlugin)

class UiTestSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    // The test files are compiled afresh on every run, into a folder of the
    // run's own. Qt keeps what it compiles from a file in the user's cache
    // and, when a type the file uses has changed since (a new build), still
    // runs part of the old compilation on the next run, even as it compiles
    // the file again: an alias then sets some other property of its target,
    // and a test fails once, right after a build, then passes.
    if (!compiled_.isValid()) qFatal("no folder for the compiled test files");
    qputenv("QML_DISK_CACHE_PATH", QFile::encodeName(compiled_.path()));
    marlpdf::ui::set_default_surface_format();
    if (auto fonts = marlpdf::ui::register_embedded_fonts(); !fonts) {
      qFatal("%s", qPrintable(fonts.error()));
    }
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    marlpdf::ui::add_mascot_sheet_provider(*engine);
    // The items' own accessibility answers come before Qt Quick's, which its
    // module installs as it loads, from the first item of the run on: an
    // item whose answer was made before would keep Qt Quick's.
    QQmlComponent quick(engine);
    quick.setData("import QtQuick\nQtObject {}", QUrl());
    marlpdf::ui::install_item_accessibility();
  }

 private:
  QTemporaryDir compiled_;
};

QUICK_TEST_MAIN_WITH_SETUP(marlpdf_ui, UiTestSetup)

#include "quick_test_main.moc"
