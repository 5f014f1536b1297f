#include "ui/main_window.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlComponent>
#include <QSurfaceFormat>
#include <array>
#include <optional>

#include "ui/page_image_provider.h"

namespace marlpdf::ui {
namespace {

struct EmbeddedFace {
  const char* name;
  const char* resource;
};

// The registration order of the faces (bold first); the families and
// weights they resolve to are named once, in Theme.qml.
constexpr std::array<EmbeddedFace, 6> embedded_faces{{
    {"Mona Sans Bold", ":/MarlPdf/Ui/fonts/MonaSans-Bold.ttf"},
    {"Mona Sans Medium", ":/MarlPdf/Ui/fonts/MonaSans-Medium.ttf"},
    {"Mona Sans Regular", ":/MarlPdf/Ui/fonts/MonaSans-Regular.ttf"},
    {"Mona Sans SemiBold", ":/MarlPdf/Ui/fonts/MonaSans-SemiBold.ttf"},
    {"Mona Sans Expanded Bold", ":/MarlPdf/Ui/fonts/MonaSansExpanded-Bold.ttf"},
    {"Mona Sans SemiExpanded SemiBold", ":/MarlPdf/Ui/fonts/MonaSansSemiExpanded-SemiBold.ttf"},
}};

constexpr char default_family[] = "Mona Sans";

std::expected<void, QString> register_faces() {
  for (const EmbeddedFace& face : embedded_faces) {
    QFile file(QString::fromLatin1(face.resource));
    if (!file.open(QIODevice::ReadOnly)) {
      return std::unexpected(QStringLiteral("font face %1 is missing from the application")
                                 .arg(QString::fromLatin1(face.name)));
    }
    if (QFontDatabase::addApplicationFontFromData(file.readAll()) < 0) {
      return std::unexpected(QStringLiteral("the font database refused the face %1")
                                 .arg(QString::fromLatin1(face.name)));
    }
  }
  QGuiApplication::setFont(QFont(QString::fromLatin1(default_family)));
  return {};
}

}  // namespace

std::expected<void, QString> register_embedded_fonts() {
  // UI thread only, like the font database itself.
  static const std::expected<void, QString> result = register_faces();
  return result;
}

void set_default_surface_format() {
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setSamples(4);
  QSurfaceFormat::setDefaultFormat(format);
}

std::expected<MainWindow, QString> load_main_window(AppWindowApi& api) {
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
  main.engine->load(QUrl(QStringLiteral("qrc:/MarlPdf/Ui/Main.qml")));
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
