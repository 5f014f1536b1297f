#include "ui/embedded_fonts.h"

#include <fontconfig/fontconfig.h>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <array>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

namespace marlpdf::ui {
namespace {

struct EmbeddedFace {
  const char* name;
  const char* resource;
};

// The registration order of the faces; the families and weights they
// resolve to are named once, in Theme.qml.
constexpr std::array<EmbeddedFace, 6> embedded_faces{{
    {"Mona Sans Bold", ":/MarlPdf/Ui/fonts/MonaSans-Bold.ttf"},
    {"Mona Sans Medium", ":/MarlPdf/Ui/fonts/MonaSans-Medium.ttf"},
    {"Mona Sans Regular", ":/MarlPdf/Ui/fonts/MonaSans-Regular.ttf"},
    {"Mona Sans SemiBold", ":/MarlPdf/Ui/fonts/MonaSans-SemiBold.ttf"},
    {"Mona Sans Expanded Bold", ":/MarlPdf/Ui/fonts/MonaSansExpanded-Bold.ttf"},
    {"Mona Sans SemiExpanded SemiBold", ":/MarlPdf/Ui/fonts/MonaSansSemiExpanded-SemiBold.ttf"},
}};

constexpr char default_family[] = "Mona Sans";

// Loading the configuration parses its XML files and maps every font cache:
// tens of milliseconds that would otherwise fall into the first font lookup
// on the UI thread. fontconfig makes the configuration it loads the current
// one, which Qt's font database then finds ready.
std::once_flag warm_up_once;
std::future<void> warm_up;

void wait_for_warm_up() {
  std::call_once(warm_up_once, [] {});
  if (warm_up.valid()) warm_up.wait();
}

std::expected<void, QString> register_embedded_faces() {
  wait_for_warm_up();
  std::vector<FontFace> faces;
  for (const EmbeddedFace& face : embedded_faces) {
    QFile file(QString::fromLatin1(face.resource));
    if (!file.open(QIODevice::ReadOnly)) {
      return std::unexpected(QStringLiteral("the font face %1 is missing from the application")
                                 .arg(QString::fromLatin1(face.name)));
    }
    faces.push_back({QString::fromLatin1(face.name), file.readAll()});
  }
  if (auto registered = register_font_faces(faces); !registered) return registered;
  QGuiApplication::setFont(QFont(QString::fromLatin1(default_family)));
  return {};
}

}  // namespace

std::expected<void, QString> register_font_faces(std::span<const FontFace> faces) {
  for (const FontFace& face : faces) {
    if (QFontDatabase::addApplicationFontFromData(face.data) < 0) {
      return std::unexpected(
          QStringLiteral("the font database refused the face %1").arg(face.name));
    }
  }
  return {};
}

void warm_up_font_configuration() {
  std::call_once(warm_up_once,
                 [] { warm_up = std::async(std::launch::async, [] { (void)FcInit(); }); });
}

void wait_for_font_configuration() { wait_for_warm_up(); }

bool font_configuration_settled() {
  std::call_once(warm_up_once, [] {});
  return !warm_up.valid() || warm_up.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

std::expected<void, QString> register_embedded_fonts() {
  static const std::expected<void, QString> result = register_embedded_faces();
  return result;
}

}  // namespace marlpdf::ui
