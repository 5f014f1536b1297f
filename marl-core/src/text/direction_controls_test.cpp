#include "text/direction_controls.h"

#include <gtest/gtest.h>

namespace marl_core::text {
namespace {

TEST(IsolateDirectionControls, EachControlEndsWhereItStandsInsideOneIsolate) {
  const std::string fsi = "\u2068", pdi = "\u2069", pdf = "\u202C";
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } rows[] = {
      {"a plain name", "report.pdf", "report.pdf"},
      {"right-to-left letters alone", "\u05D3\u05D5\u05D7.pdf", "\u05D3\u05D5\u05D7.pdf"},
      {"a right-to-left override", "report\u202Efdp.exe",
       fsi + "report\u202E" + pdf + "fdp.exe" + pdi},
      {"every embedding and override", "\u202Aa\u202Bb\u202Dc\u202Ed",
       fsi + "\u202A" + pdf + "a\u202B" + pdf + "b\u202D" + pdf + "c\u202E" + pdf + "d" + pdi},
      {"isolates, and a pop that would end the outer one", "\u2066a\u2069\u2067b\u2068c\u2069",
       fsi + "\u2066" + pdi + "a\u2067" + pdi + "b\u2068" + pdi + "c" + pdi},
      {"a pop of formatting alone", "a\u202Cb", fsi + "a\u202Cb" + pdi},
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
