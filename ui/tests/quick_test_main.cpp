// The Qt Quick Test program of the UI module: runs every tst_*.qml under
// ui/ with the module and its test support (MarlPdf.UiTest) imported, the
// embedded fonts registered, the window's surface format and the mascot's
// image provider, as the application has them.
#include <QtQml/qqmlextensionplugin.h>

#include <QQmlEngine>
#include <QtQuickTest>

#include "ui/main_window.h"
#include "ui/mascot_sheet_provider.h"

Q_IMPORT_QML_PLUGIN(MarlPdf_UiPlugin)
Q_IMPORT_QML_PLUGIN(MarlPdf_UiTestPlugin)

class UiTestSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    marlpdf::ui::set_default_surface_format();
    if (auto fonts = marlpdf::ui::register_embedded_fonts(); !fonts) {
      qFatal("%s", qPrintable(fonts.error()));
    }
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    marlpdf::ui::add_mascot_sheet_provider(*engine);
  }
};

QUICK_TEST_MAIN_WITH_SETUP(marlpdf_ui, UiTestSetup)

#include "quick_test_main.moc"
