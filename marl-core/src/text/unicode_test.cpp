/*
 * Checks the character classes, lower-casing, control-character replacement, trimming and
 * white-space collapsing that text/unicode.h declares. The tests run tables of inputs with their
 * expected results, and two of them add loops, one over code points and one over positions in a
 * text. Three of the tables also hold ill-formed bytes, which the functions tested there must pass
 * through unchanged.
 */
#include "text/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marl_core::text {
namespace {

// The classes do not simply nest: '7' is a word character but no letter, U+2160 counts as a letter
// although it is a numeral, and '_' belongs to none of them. U+200B is not white space here, so
// word_windows.cpp has to name it separately as a separator.
TEST(Unicode, ClassesCharacters) {
  struct Case {
    char32_t ch;
    bool white_space;
    bool letter;
    bool word_char;
  };
  const std::vector<Case> cases = {
      {U' ', true, false, false},
      {U'\t', true, false, false},
      {0x85, true, false, false},     // next line
      {0xA0, true, false, false},     // no-break space
      {0x3000, true, false, false},   // ideographic space
      {0x200B, false, false, false},  // zero width space
      {U'a', false, true, true},
      {U'7', false, false, true},
      {U'_', false, false, false},
      {0xAA, false, true, true},     // feminine ordinal
      {0xB2, false, false, true},    // superscript two (No)
      {0x660, false, false, true},   // Arabic-Indic zero (Nd)
      {0x2160, false, true, true},   // Roman numeral one (Nl, Alphabetic)
      {0x4E2D, false, true, true},   // CJK ideograph
      {0xD55C, false, true, true},   // Hangul syllable
      {0x301, false, false, false},  // combining acute
      {kReplacementChar, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_white_space(c.ch), c.white_space) << std::hex << static_cast<unsigned>(c.ch);
    EXPECT_EQ(is_letter(c.ch), c.letter) << std::hex << static_cast<unsigned>(c.ch);
    EXPECT_EQ(is_word_char(c.ch), c.word_char) << std::hex << static_cast<unsigned>(c.ch);
  }
}

// Lower-casing takes no notice of neighbours, so a word gives the same bytes alone or inside a
// text. The result may be longer than the input: the two bytes of U+0130 become three.
TEST(Unicode, LowerCasesEachCharacterAloneAndKeepsBadBytes) {
  struct Case {
    std::string text;
    std::string lower;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"ABC def 123", "abc def 123"},
      {"\xC3\x84Z", "\xC3\xA4z"},  // ÄZ
      {"\xC4\xB0", "i\xCC\x87"},   // İ: i and a combining dot
      // ΣΟΦΟΣ: every capital sigma becomes σ, the final one too.
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x83"},
      {"\xC3\x9F", "\xC3\x9F"},                  // ß has no lower case
      {"\xC7\x85", "\xC7\x86"},                  // title case Dž
      {"\xD0\x96\xD0\xB6", "\xD0\xB6\xD0\xB6"},  // Жж
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret, four bytes
      {"A\xFFZ\xC3", "a\xFFz\xC3"},              // bad bytes stay
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_lower(c.text), c.lower) << c.text;
  // A word lower-cases alone exactly as it does inside a text.
  EXPECT_EQ(to_lower("\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3 X"),
            to_lower("\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3") + " x");
  // Written as code points, every character lower-cases the same.
  for (char32_t ch = 0; ch <= 0x10FFFF; ++ch) {
    // Surrogates are no characters and append_utf8 would write U+FFFD for them, so the loop jumps
    // from U+D7FF to U+E000.
    if (ch == 0xD800) ch = 0xE000;
    std::string bytes;
    append_lower(bytes, ch);
    // One character may lower-case to several code points, as U+0130 gives U+0069 and U+0307, so
    // the result is a string.
    std::u32string points;
    append_lower(points, ch);
    std::string from_points;
    for (const char32_t p : points) append_utf8(from_points, p);
    ASSERT_EQ(bytes, from_points) << std::hex << static_cast<unsigned>(ch);
  }
}

// Tab and line feed stay, while carriage return becomes a space. A C1 control takes two bytes in
// UTF-8 but leaves one space, so the text gets shorter: C2 85 C2 85 turns into two spaces. The
// bytes 80 and 9F without a C2 before them are ill-formed, not controls, and stay.
TEST(Unicode, ReplacesControlCharactersBySpaces) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"plain text\tand\nlines", "plain text\tand\nlines"},
      {std::string("a\0b", 3), "a b"},
      {"a\x01\x1F\x7F" "b", "a   b"},
      {"\rline\r\n", " line \n"},
      {"C1 \xC2\x80 and \xC2\x9F end", "C1   and   end"},
      {"kept \xC2\xA0 \xC2\xA9 \xC3\x80", "kept \xC2\xA0 \xC2\xA9 \xC3\x80"},
      {"stray \xC2", "stray \xC2"},
      {"\xC2\x85\xC2\x85", "  "},
      {"\x80\x9F alone", "\x80\x9F alone"},
      {"tail\x1B", "tail "},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    // The text is changed in place, and the return value must tell whether anything changed.
    EXPECT_EQ(replace_control_chars(text), c.in != c.out) << c.in;
    EXPECT_EQ(text, c.out) << c.in;
  }
  // At every place of a longer text.
  const std::vector<Case> marks = {{"\x01", " "},         {"\x7F", " "}, {"\x1F", " "},
                                   {"\xC2\x85", " "},     {"\t", "\t"}, {"\n", "\n"},
                                   {"\xC2\xA0", "\xC2\xA0"}, {"~", "~"},   {"\x80", "\x80"}};
  for (const Case& mark : marks) {
    // The mark takes 41 places, from before all 40 filler letters to after them, so a result that
    // depended on its position would show.
    for (std::size_t at = 0; at <= 40; ++at) {
      std::string text = std::string(at, 'a') + mark.in + std::string(40 - at, 'b');
      const std::string expected = std::string(at, 'a') + mark.out + std::string(40 - at, 'b');
      EXPECT_EQ(replace_control_chars(text), mark.in != mark.out) << mark.in << " at " << at;
      EXPECT_EQ(text, expected) << mark.in << " at " << at;
    }
  }
}

// White space is judged on decoded characters: C2 A0 is trimmed as U+00A0, but a lone A0 byte is
// ill-formed and stops the trimming even with a space right behind it.
TEST(Unicode, TrimsWhiteSpaceAndNothingElse) {
  struct Case {
    std::string text;
    std::string trimmed;
    std::string start_trimmed;
    std::string end_trimmed;
  };
  const std::vector<Case> cases = {
      {"", "", "", ""},
      {" \t\n", "", "", ""},
      {" a b ", "a b", "a b ", " a b"},
      {"\xE3\x80\x80x\xC2\xA0", "x", "x\xC2\xA0", "\xE3\x80\x80x"},  // ideographic, no-break
      {"\xC2\x85x\xE2\x80\xA9", "x", "x\xE2\x80\xA9", "\xC2\x85x"},  // next line, paragraph
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero width space
      {"x\x80", "x\x80", "x\x80", "x\x80"},                                  // a bad byte stops
      {"\xA0 x", "\xA0 x", "\xA0 x", "\xA0 x"},                              // a stray continuation
      {" \xC2", "\xC2", "\xC2", " \xC2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim(c.text), c.trimmed) << c.text;
    EXPECT_EQ(trim_start(c.text), c.start_trimmed) << c.text;
    EXPECT_EQ(trim_end(c.text), c.end_trimmed) << c.text;
  }
}

// Runs at either end vanish instead of leaving a space, and a run inside becomes one ASCII space
// whatever it was made of, as U+00A0 followed by U+3000 shows.
TEST(Unicode, CollapsesWhiteSpaceRunsToOneSpace) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"   ", ""},
      {" \n ", ""},
      {" a  b\t\nc ", "a b c"},
      {"a\u00A0\u3000b", "a b"},
      {"  a \t\n b\u00A0\u00A0c  ", "a b c"},
      {"ab", "ab"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(collapse_white_space(text), want) << text;
}

}  // namespace
}  // namespace marl_core::text
