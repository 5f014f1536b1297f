// The six Mona Sans faces embedded in the module, and their registration
// with the application's font database. UI thread only, after the
// QGuiApplication exists, except the warm-up.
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

// Starts loading the system's font configuration (fontconfig's files and
// caches) on a thread of its own, so that it is ready when the font
// database first needs it. Any thread, before or after the application
// object exists; calls after the first do nothing. The registration below
// waits for it.
void warm_up_font_configuration();

// Waits until the loading begun above has ended (at once when none was
// begun): a start that ends early leaves no thread reading the environment
// and the font files behind it.
void wait_for_font_configuration();

// Whether no loading begun above is still under way.
bool font_configuration_settled();

// Registers the six embedded faces, bold first, once per process, and
// makes "Mona Sans" the application's default font. Every later call
// returns the first call's result.
std::expected<void, QString> register_embedded_fonts();

}  // namespace marlpdf::ui
