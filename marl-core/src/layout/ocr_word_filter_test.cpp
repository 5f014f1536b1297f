#include "layout/ocr_word_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marl_core::layout {
namespace {

using records::OcrWordBox;

OcrWordBox box(std::string text) { return OcrWordBox{std::move(text), {0.1f, 0.1f, 0.2f, 0.2f}}; }

TEST(LongWordFilterTest, KeepsBoxesWithEnoughNewWords) {
  KnownWords known;
  add_known_words("The Meter reads volts and AMPS on every range", known);
  struct Case {
    std::string text;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"R1", false},                            // two alphanumerics
      {"Ohm meter", true},                      // 1 of 2 known
      {"the meter reads volts sensor", false},  // 4 of 5 known: 20 is not below 20
      {"the meter reads sensor probe", true},   // 3 of 5
      {"METER VOLTS", false},                   // case is ignored
      {"a b c", false},                         // no word of two characters
      {"x-1 2", false},                         // three alphanumerics, no long word
      {"Widerstand", true},
  };
  for (const Case& c : cases) {
    const std::vector<OcrWordBox> boxes = {box(c.text)};
    std::span<const OcrWordBox> remaining(boxes);
    EXPECT_EQ(long_word_filter_step(remaining, known) != nullptr, c.kept) << c.text;
    EXPECT_TRUE(remaining.empty());
  }
}

}  // namespace
}  // namespace marl_core::layout
