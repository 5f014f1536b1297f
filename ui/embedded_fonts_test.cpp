/*
 * Checks that the embedded faces register once, that each family and weight draws with its own
 * face, and that a refused face ends the registration. The tests share the process's one font
 * database, so those that need the faces first call register_embedded_fonts themselves and can run
 * alone or in any order.
 */
#include "ui/embedded_fonts.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QRawFont>

#include "testing/qt/printers.h"

namespace marlpdf::ui {
namespace {

struct FaceRow {
  const char* family;
  int weight;
};

// Four weights of one family and one of each width: the 4, 1 and 1 styles counted below.
const FaceRow faces[] = {
    {"Mona Sans", 400}, {"Mona Sans", 500},          {"Mona Sans", 600},
    {"Mona Sans", 700}, {"Mona Sans Expanded", 700}, {"Mona Sans SemiExpanded", 600},
};

TEST(EmbeddedFonts, RegisterOnceAndMakeMonaSansTheDefault) {
  ASSERT_TRUE(register_embedded_fonts().has_value());
  ASSERT_TRUE(register_embedded_fonts().has_value());
  EXPECT_EQ(QGuiApplication::font().family(), "Mona Sans");
  // Registered once: each family has exactly its own styles.
  EXPECT_EQ(QFontDatabase::styles("Mona Sans").size(), 4);
  EXPECT_EQ(QFontDatabase::styles("Mona Sans Expanded").size(), 1);
  EXPECT_EQ(QFontDatabase::styles("Mona Sans SemiExpanded").size(), 1);
}

TEST(EmbeddedFonts, EveryFamilyAndWeightResolvesToItsEmbeddedFace) {
  ASSERT_TRUE(register_embedded_fonts().has_value());
  for (const FaceRow& row : faces) {
    SCOPED_TRACE(testing::Message() << row.family << " " << row.weight);
    QFont font(row.family);
    font.setWeight(static_cast<QFont::Weight>(row.weight));
    // QFontInfo tells what the request was matched to, so a missing weight shows here as a
    // different number.
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), row.family);
    EXPECT_EQ(info.weight(), row.weight);
    // The face that draws the text, not a system substitute.
    const QRawFont raw = QRawFont::fromFont(font);
    EXPECT_EQ(raw.familyName(), row.family);
    EXPECT_EQ(raw.weight(), row.weight);
    for (char32_t c : {U'a', U'\u0151', U'\u1EA1'}) {
      EXPECT_TRUE(raw.supportsCharacter(c)) << static_cast<int>(c);
    }
  }
}

TEST(EmbeddedFonts, AFaceTheDatabaseRefusesStopsTheRegistrationNamingIt) {
  // Both entries are unusable, so an error naming the first shows that the second did not replace
  // it.
  const std::vector<FontFace> faces = {{"Mona Sans Broken", QByteArray("not a font")},
                                       {"Mona Sans Never", QByteArray("also not a font")}};
  const auto registered = register_font_faces(faces);
  ASSERT_FALSE(registered.has_value());
  EXPECT_EQ(registered.error(), "the font database refused the face Mona Sans Broken");
}

}  // namespace
}  // namespace marlpdf::ui
