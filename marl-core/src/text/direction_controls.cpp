/*
 * Makes a name that holds direction controls fit to show beside other text. One matcher classifies
 * the three bytes at an index; the rewrite first asks it whether there is anything to do, then
 * copies the text and closes each opening control at once, all inside one outer isolate.
 */
#include "text/direction_controls.h"

namespace marl_core::text {
namespace {

// U+202A..U+202E are E2 80 AA..AE in UTF-8, U+2066..U+2069 E2 81 A6..A9; a
// UTF-8 sequence never starts inside another, so bytes can be matched.
constexpr std::string_view kPopFormatting = "\xE2\x80\xAC";       // U+202C
constexpr std::string_view kFirstStrongIsolate = "\xE2\x81\xA8";  // U+2068
constexpr std::string_view kPopIsolate = "\xE2\x81\xA9";          // U+2069

enum class Control { None, Opens, PopsFormatting, OpensIsolate, PopsIsolate };

Control control_at(std::string_view s, std::size_t i) {
  // Three bytes must remain: in "a\xE2\x80" the test at index 1 finds 3 >= 3 and reports no
  // control.
  if (i + 2 >= s.size() || s[i] != '\xE2') return Control::None;
  const auto second = static_cast<unsigned char>(s[i + 1]);
  const auto third = static_cast<unsigned char>(s[i + 2]);
  if (second == 0x80 && third >= 0xAA && third <= 0xAE)
    return third == 0xAC ? Control::PopsFormatting : Control::Opens;
  if (second == 0x81 && third >= 0xA6 && third <= 0xA9)
    return third == 0xA9 ? Control::PopsIsolate : Control::OpensIsolate;
  return Control::None;
}

}  // namespace

bool direction_control_at(std::string_view utf8, std::size_t i) {
  return control_at(utf8, i) != Control::None;
}

std::string isolate_direction_controls(std::string_view utf8) {
  bool any = false;
  // This pass comes first so that a name without controls gets no isolate around it.
  for (std::size_t i = 0; i < utf8.size() && !any; ++i) any = control_at(utf8, i) != Control::None;
  if (!any) return std::string(utf8);
  std::string out(kFirstStrongIsolate);
  for (std::size_t i = 0; i < utf8.size();) {
    const Control c = control_at(utf8, i);
    if (c == Control::None) {
      out.push_back(utf8[i++]);
      continue;
    }
    // "a", U+202E, "b" (5 bytes) becomes U+2068, "a", U+202E, U+202C, "b", U+2069 (14 bytes). A
    // U+202C found in the text is kept, as no embedding is still open for it to end.
    if (c != Control::PopsIsolate) out.append(utf8.substr(i, 3));
    if (c == Control::Opens) out.append(kPopFormatting);
    if (c == Control::OpensIsolate) out.append(kPopIsolate);
    i += 3;
  }
  out.append(kPopIsolate);
  return out;
}

}  // namespace marl_core::text
