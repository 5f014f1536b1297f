#include "ui/main_window.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QSurfaceFormat>
#include <vector>

#include "ui/app_icon.h"
#include "ui/item_accessibility.h"
#include "ui/mascot_sheet_provider.h"
#include "ui/page_image_provider.h"

namespace marlpdf::ui {

void set_default_surface_format() {
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setSamples(4);
  QSurfaceFormat::setDefaultFormat(format);
}

namespace {

QUrl main_qml_url() { return QUrl(QStringLiteral("qrc:/MarlPdf/Ui/Main.qml")); }

// The theme's flag before the window's objects are made: the window copies
// dark_mode into it only once they exist, and every colour, image and
// palette made before that would be made a second time. The flag lives on
// the engine's instance of the QML singleton, which only QML can name.
void set_theme_flag(QQmlEngine& engine, bool dark) {
  QQmlComponent setter(&engine);
  setter.setData(QByteArrayLiteral("import QtQml\nimport MarlPdf.Ui\n"
                                   "QtObject { required property bool dark\n"
                                   "Component.onCompleted: Theme.dark = dark }"),
                 QUrl());
  std::unique_ptr<QObject> done(setter.createWithInitialProperties({{"dark", dark}}));
}

std::vector<std::unique_ptr<QQmlComponent>> begin_reading_overlays(QQmlEngine& engine,
                                                                   const AppWindowApi& api) {
  std::vector<std::unique_ptr<QQmlComponent>> reading;
  for (const QString& file : shown_overlay_files(api))
    reading.push_back(std::make_unique<QQmlComponent>(&engine, main_qml_url().resolved(QUrl(file)),
                                                      QQmlComponent::Asynchronous));
  return reading;
}

}  // namespace

QStringList shown_overlay_files(const AppWindowApi& api) {
  // Main.qml's overlay slots that load their file when the value is on.
  QStringList files;
  if (api.onboarding_visible()) files << QStringLiteral("onboarding/OnboardingPanel.qml");
  if (api.ocr_consent_visible()) files << QStringLiteral("dialogs/OcrConsentDialog.qml");
  if (api.notice_visible()) files << QStringLiteral("dialogs/ModalPanel.qml");
  return files;
}

std::expected<MainWindow, QString> load_main_window(AppWindowApi& api) {
  return load_main_window(api, main_qml_url());
}

std::expected<MainWindow, QString> load_main_window(AppWindowApi& api, const QUrl& url) {
  return finish_main_window_load(begin_main_window_load(api, url));
}

MainWindowLoad begin_main_window_load(AppWindowApi& api) {
  return begin_main_window_load(api, main_qml_url());
}

MainWindowLoad begin_main_window_load(AppWindowApi& api, const QUrl& url) {
  MainWindowLoad load;
  load.url = url;
  load.api = &api;
  load.engine = std::make_unique<QQmlApplicationEngine>();
  // The module's files sit at qrc:/MarlPdf/Ui.
  load.engine->addImportPath(QStringLiteral("qrc:/"));
  AppWindowApi::attach(*load.engine, api);
  // The engine owns the provider.
  load.engine->addImageProvider(QString::fromLatin1(page_image_provider_id),
                                new PageImageProvider(api.page_images()));
  add_mascot_sheet_provider(*load.engine);
  load.reading =
      std::make_unique<QQmlComponent>(load.engine.get(), url, QQmlComponent::Asynchronous);
  return load;
}

std::expected<MainWindow, QString> finish_main_window_load(
    MainWindowLoad load, const std::function<void()>& before_objects) {
  MainWindow main;
  main.engine = std::move(load.engine);
  QStringList errors;
  QObject::connect(main.engine.get(), &QQmlApplicationEngine::warnings, main.engine.get(),
                   [&errors](const QList<QQmlError>& warnings) {
                     for (const QQmlError& warning : warnings) errors << warning.toString();
                   });
  {
    // Waits for the reading (the module and its types are known then); the
    // load below finds what was read and only makes the objects.
    QQmlComponent read(main.engine.get(), load.url);
    if (before_objects) before_objects();
    if (read.isReady()) set_theme_flag(*main.engine, load.api->dark_mode());
  }
  // Qt Quick's module is loaded now, and no item is made yet.
  install_item_accessibility();
  // The overlays the window first shows are read on the loader thread while
  // its objects are made: their slots, made last, find them read instead of
  // waiting for the reading.
  const auto overlays = begin_reading_overlays(*main.engine, *load.api);
  main.engine->load(load.url);
  load.reading.reset();
  QObject::disconnect(main.engine.get(), &QQmlApplicationEngine::warnings, nullptr, nullptr);

  const QList<QObject*> roots = main.engine->rootObjects();
  main.window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
  if (main.window == nullptr) {
    if (errors.isEmpty()) errors << QStringLiteral("the main window has no root window");
    return std::unexpected(errors.join(u'\n'));
  }
  main.window->setIcon(app_icon());
  return main;
}

}  // namespace marlpdf::ui
