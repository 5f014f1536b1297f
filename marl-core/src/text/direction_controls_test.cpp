/*
 * Compares the rewritten form of a name with the exact expected bytes, for names with and without
 * direction controls.
 */
#include "text/direction_controls.h"

#include <gtest/gtest.h>

#include "testing/direction_isolates.h"

namespace marl_core::text {
namespace {

TEST(IsolateDirectionControls, EachControlEndsWhereItStandsInsideOneIsolate) {
  using marl_testing::kFsi, marl_testing::kPdi, marl_testing::kPop;
  // The neighbours' row guards the edges of the byte ranges: U+2065 ends in A5, just below A6, and
  // U+202F in AF, just above AE. U+2026 is E2 80 A6, whose last byte counts only after E2 81. The
  // row cut short must come back unchanged, without a read past its end.
  const marl_testing::ShownTextCase rows[] = {
      {"a plain name", "report.pdf", "report.pdf"},
      {"right-to-left letters alone", "\u05D3\u05D5\u05D7.pdf", "\u05D3\u05D5\u05D7.pdf"},
      {"a right-to-left override", "report\u202Efdp.exe",
       kFsi + "report\u202E" + kPop + "fdp.exe" + kPdi},
      {"every embedding and override", "\u202Aa\u202Bb\u202Dc\u202Ed",
       kFsi + "\u202A" + kPop + "a\u202B" + kPop + "b\u202D" + kPop + "c\u202E" + kPop + "d" +
           kPdi},
      {"isolates, and a pop that would end the outer one", "\u2066a\u2069\u2067b\u2068c\u2069",
       kFsi + "\u2066" + kPdi + "a\u2067" + kPdi + "b\u2068" + kPdi + "c" + kPdi},
      {"a pop of formatting alone", "a\u202Cb", kFsi + "a\u202Cb" + kPdi},
      {"a neighbour of the controls' bytes", "\u2026\u2065\u202F", "\u2026\u2065\u202F"},
      {"cut short at the end", "a\xE2\x80", "a\xE2\x80"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(isolate_direction_controls(row.in), row.out);
  }
}

}  // namespace
}  // namespace marl_core::text
