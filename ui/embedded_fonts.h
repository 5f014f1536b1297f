// The six Mona Sans faces embedded in the module, and their registration
// with the application's font database. UI thread only, after the
// QGuiApplication exists.
#pragma once

#include <QByteArray>
#include <QString>
#include <expected>
#include <span>

namespace marlpdf::ui {

struct FontFace {
  QString name;  // "Mona Sans Bold": names the face in errors
  QByteArray data;
};

// Registers `faces` in order; the first face the database refuses stops
// the registration with an error naming it.
std::expected<void, QString> register_font_faces(std::span<const FontFace> faces);

// Registers the six embedded faces, bold first, once per process, and
// makes "Mona Sans" the application's default font. Every later call
// returns the first call's result.
std::expected<void, QString> register_embedded_fonts();

}  // namespace marlpdf::ui
