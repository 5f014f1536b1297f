/*
 * Checks the strict decoder, the encoder and the measuring functions of text/utf8.h against tables
 * of byte strings. The ill-formed inputs include a sequence cut short, a missing continuation
 * byte, an overlong form, a surrogate, a value past U+10FFFF and a byte that cannot start a
 * sequence. A loop over the whole code point range then ties encoder and decoder together.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marl_core::text {
namespace {

TEST(Utf8, AcceptsOnlyWellFormedText) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // The case with a NUL gives its length, because a string built from the bare literal would end
  // at the NUL.
  for (const auto& c : std::vector<Case>{{"plain", true},
                                         {"\xC3\xA9", true},
                                         {"\xF0\x9F\x98\x80", true},
                                         {"\xC3", false},
                                         {"\xC0\xAF", false},
                                         {"\xE0\x80\xAF", false},
                                         {"\xED\xA0\x80", false},
                                         {"\xF4\x90\x80\x80", false},
                                         {"\xFF", false},
                                         {std::string("a\0b", 3), true}}) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, DecodesOneCharacterOrOneIllFormedByte) {
  struct Case {
    const char* name;
    std::string bytes;
    char32_t ch;
    std::size_t len;
  };
  const std::vector<Case> cases = {
      {"ASCII", "A", U'A', 1},
      {"NUL", std::string(1, '\0'), 0, 1},
      {"two bytes", "\xC3\xA9", 0xE9, 2},
      {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
      {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
      {"the last character", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"a written U+FFFD is three bytes", "\xEF\xBF\xBD", kReplacementChar, 3},
      {"overlong two bytes", "\xC0\xAF", kReplacementChar, 1},
      {"overlong three bytes", "\xE0\x80\xAF", kReplacementChar, 1},
      {"encoded surrogate", "\xED\xA0\x80", kReplacementChar, 1},
      {"past U+10FFFF", "\xF4\x90\x80\x80", kReplacementChar, 1},
      {"cut short", "\xE2\x82", kReplacementChar, 1},
      {"lone continuation byte", "\x80", kReplacementChar, 1},
      {"continuation byte missing", "\xC3(", kReplacementChar, 1},
      {"no lead byte", "\xFF", kReplacementChar, 1},
  };
  for (const Case& c : cases) {
    // Starts at 0, a length no case expects, so a decoder that left it unset would fail.
    std::size_t len = 0;
    EXPECT_EQ(decode_at(c.bytes, 0, len), c.ch) << c.name;
    EXPECT_EQ(len, c.len) << c.name;
    // A written U+FFFD and an ill-formed byte give the same character; the length, 3 or 1, tells
    // them apart.
    EXPECT_EQ(decoded_cleanly(c.ch, len), c.ch != kReplacementChar || c.len == 3) << c.name;
  }
}

TEST(Utf8, AppendsOnlyWellFormedText) {
  struct Case {
    char32_t ch;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {0, std::string(1, '\0')},
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      // No character: written as U+FFFD, never as the bits of the value.
      {0xD800, "\xEF\xBF\xBD"},
      {0xDCFF, "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
      {0xFFFFFFFF, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    // The leading "x" shows that the bytes are appended and earlier content stays.
    std::string out = "x";
    append_utf8(out, c.ch);
    EXPECT_EQ(out, "x" + c.bytes) << std::hex << static_cast<unsigned>(c.ch);
  }
  // Every character survives the way through its bytes and back.
  for (char32_t ch = 0; ch <= 0x10FFFF; ++ch) {
    // Surrogates are skipped because they are written as U+FFFD and would not come back as
    // themselves.
    if (ch == 0xD800) ch = 0xE000;
    std::string out;
    append_utf8(out, ch);
    std::size_t len = 0;
    ASSERT_EQ(decode_at(out, 0, len), ch);
    ASSERT_EQ(len, out.size());
  }
}

TEST(Utf8, MeasuresAndCutsOnCharacterBoundaries) {
  // The literal is split after \xFF because the b would otherwise be read as a further hex digit.
  // The characters start at bytes 0, 1, 3, 6 and 7, and the size is 8.
  const std::string text =
      "a\xC3\xA9\xE2\x82\xAC\xFF"
      "b";  // a é € <bad byte> b
  EXPECT_EQ(char_count(text), 5u);
  EXPECT_EQ(char_count(""), 0u);
  EXPECT_EQ(first_chars(text, 0), "");
  EXPECT_EQ(first_chars(text, 2), "a\xC3\xA9");
  EXPECT_EQ(first_chars(text, 4), "a\xC3\xA9\xE2\x82\xAC\xFF");
  EXPECT_EQ(first_chars(text, 99), text);

  struct FloorCase {
    std::size_t max_bytes;
    std::size_t want;
  };
  // A limit of 2 falls inside é and goes back to 1; 4 and 5 fall inside € and go back to 3. The
  // bad byte at 6 is no continuation byte, so a limit of 6 stays.
  for (const FloorCase& c : std::vector<FloorCase>{
           {0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6}, {7, 7}, {99, text.size()}}) {
    EXPECT_EQ(utf8_floor(text, c.max_bytes), c.want) << c.max_bytes;
  }

  const std::vector<CharAt> chars = decode_chars(text);
  ASSERT_EQ(chars.size(), 5u);
  EXPECT_EQ(chars[2].ch, 0x20ACu);
  EXPECT_EQ(chars[2].start, 3u);
  EXPECT_EQ(chars[2].end, 6u);
  EXPECT_EQ(chars[3].ch, kReplacementChar);
  EXPECT_EQ(chars[3].end, 7u);
  // Index 4 is the last character, at byte 7; index 5 equals chars.size() and gives the text size,
  // 8.
  EXPECT_EQ(char_offset(chars, 4, text.size()), 7u);
  EXPECT_EQ(char_offset(chars, 5, text.size()), text.size());
}

}  // namespace
}  // namespace marl_core::text
