#include "ui/main_window.h"

#include <QGuiApplication>
#include <QIcon>
#include <QSurfaceFormat>

#include "ui/page_image_provider.h"

namespace marlpdf::ui {

void set_default_surface_format() {
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setSamples(4);
  QSurfaceFormat::setDefaultFormat(format);
}

std::expected<MainWindow, QString> load_main_window(AppWindowApi& api) {
  return load_main_window(api, QUrl(QStringLiteral("qrc:/MarlPdf/Ui/Main.qml")));
}

std::expected<MainWindow, QString> load_main_window(AppWindowApi& api, const QUrl& url) {
  MainWindow main;
  main.engine = std::make_unique<QQmlApplicationEngine>();
  // The module's files sit at qrc:/MarlPdf/Ui.
  main.engine->addImportPath(QStringLiteral("qrc:/"));
  AppWindowApi::attach(*main.engine, api);
  // The engine owns the provider.
  main.engine->addImageProvider(QString::fromLatin1(page_image_provider_id),
                                new PageImageProvider(api.page_images()));

  QStringList errors;
  QObject::connect(main.engine.get(), &QQmlApplicationEngine::warnings, main.engine.get(),
                   [&errors](const QList<QQmlError>& warnings) {
                     for (const QQmlError& warning : warnings) errors << warning.toString();
                   });
  main.engine->load(url);
  QObject::disconnect(main.engine.get(), &QQmlApplicationEngine::warnings, nullptr, nullptr);

  const QList<QObject*> roots = main.engine->rootObjects();
  main.window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
  if (main.window == nullptr) {
    if (errors.isEmpty()) errors << QStringLiteral("the main window has no root window");
    return std::unexpected(errors.join(u'\n'));
  }
  main.window->setIcon(QIcon(QStringLiteral(":/MarlPdf/Ui/images/marlpdf.png")));
  return main;
}

}  // namespace marlpdf::ui
