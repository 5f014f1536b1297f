/*
 * Exercises acronym detection in steps: the shape of a short form, the match between its letters
 * and a run of words, the pair list with its duplicate check and limit, and last extract_acronyms
 * over whole page texts. Three tests walk a table of inputs with expected results and print the
 * short form or row name on failure. The other two fill the list to its limit and spell it out as
 * 200, so a change to kMaxAcronymPairs has to be carried into their loops and counts.
 */
#include "cards/acronyms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marl_core::cards {
namespace {

TEST(LooksLikeAcronym, AcceptsShortCapitalForms) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"BMS", true},  {"IEEE802", true}, {"IoT", true},   {"SiO2", true},
      {"Ab", false},  {"ABCDEFGHI", false}, {"A-B", false}, {"aBC", false},
      {"\xC3\x84" "B", false}, {"A", false}, {"AB", true}, {"ABCDEFGH", true},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(looks_like_acronym(text), ok) << text;
}

TEST(InitialsMatch, StrictAndLenient) {
  struct Case {
    std::string short_form;
    // The views point at string literals, which live as long as the program, so a row owns none of
    // its words.
    std::vector<std::string_view> words;
    bool strict;
    bool lenient;
  };
  // The DOE rows show where the two tests part. Strict drops the connector "of" and is left with D
  // and E for three letters; lenient takes the initials D, O, E. A leading "the" adds a T that DOE
  // lacks, so both refuse.
  const std::vector<Case> cases = {
      {"WHO", {"World", "Health", "Organization"}, true, true},
      {"SNR", {"Signal-to-Noise", "Ratio"}, true, true},
      {"DOE", {"Department", "of", "Energy"}, false, true},
      {"DOE", {"the", "Department", "of", "Energy"}, false, false},
      {"H2O", {"Hydrogen", "Oxide"}, true, true},
      {"ADC", {"Analog-to-Digital", "Converter"}, true, true},
      {"PCB", {"Printed", "Circuit", "Board", "of"}, false, false},
      {"ECG", {"Electro-cardio-graphy"}, true, true},
      {"EMI", {"Electro-Magnetic", "Interference", "3"}, false, true},  // the number word is skipped
      {"MOSFET", {"Metal-Oxide-Semiconductor", "Field-Effect", "Transistor"}, true, true},
      {"GaN", {"Gallium", "Nitride"}, false, true},  // letters in order
      {"XYZ", {}, false, false},
      {"12", {"One", "Two"}, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strict_initials_match(c.short_form, c.words), c.strict) << c.short_form;
    EXPECT_EQ(match_acronym_initials(c.short_form, c.words), c.lenient) << c.short_form;
  }
}

TEST(AddAcronymPair, DeduplicatesCaseInsensitivelyAndCaps) {
  std::vector<AcronymPair> pairs;
  std::unordered_set<std::string> keys;
  EXPECT_FALSE(add_acronym_pair(pairs, keys, "BMS", "Battery Management System"));
  // Only the case of the long form differs from the pair before, so nothing is appended. The
  // "Building" pair shares just the short form and counts as new, which gives the size of 2 below.
  EXPECT_FALSE(add_acronym_pair(pairs, keys, "BMS", "battery management system"));
  EXPECT_FALSE(add_acronym_pair(pairs, keys, "BMS", "Building Management System"));
  EXPECT_EQ(pairs.size(), 2u);
  // Runs from 2 to 198 and adds 197 pairs to the 2 already there, 199 in all, so each call still
  // reports room.
  for (int i = 2; i < 199; ++i)
    EXPECT_FALSE(add_acronym_pair(pairs, keys, "AB", "long " + std::to_string(i)));
  // The 200th pair is both stored and reported as filling the list. The call after it also returns
  // true but leaves the size alone.
  EXPECT_TRUE(add_acronym_pair(pairs, keys, "AB", "the last one"));
  EXPECT_EQ(pairs.size(), 200u);
  EXPECT_TRUE(add_acronym_pair(pairs, keys, "CD", "beyond"));
  EXPECT_EQ(pairs.size(), 200u);
}

TEST(ExtractAcronyms, FindsDefinitions) {
  struct Case {
    const char* name;
    std::vector<std::string> pages;
    std::vector<AcronymPair> expected;
  };
  // Rows with an empty expected list matter as much as the others: they pin that a definition may
  // not cross a line break or the end of its clause, and that "(bms)" in lower case defines
  // nothing.
  const std::vector<Case> cases = {
      {"long form first", {"The World Health Organization (WHO) says."},
       {{"WHO", "World Health Organization"}}},
      {"hyphenated", {"A good Signal-to-Noise Ratio (SNR) matters"}, {{"SNR", "Signal-to-Noise Ratio"}}},
      {"lenient window", {"Funded by the Department of Energy (DOE) in 2020"},
       {{"DOE", "Department of Energy"}}},
      {"short form first", {"WHO (World Health Organization) says"}, {{"WHO", "World Health Organization"}}},
      {"unclosed in clause", {"Battery Management System (BMS. More) text"}, {}},
      {"nothing before", {"(ABC) starts the clause"}, {}},
      {"split over lines", {"Battery Management\nSystem (\nBMS)"}, {}},
      {"long form broken over lines", {"Battery\nManagement System (MS)"}, {{"MS", "Management System"}}},
      {"case-insensitive duplicate",
       {"Battery Management System (BMS) and later battery management system (BMS)"},
       {{"BMS", "Battery Management System"}}},
      {"lower-case short form", {"battery management system (bms)"}, {}},
      {"two long forms",
       {"Battery Management System (BMS); Building Management System (BMS)"},
       {{"BMS", "Battery Management System"}, {"BMS", "Building Management System"}}},
      {"connector first inside", {"WHO (the World Health Organization)"}, {}},
      {"digits ignored", {"Hydrogen Oxide (H2O)"}, {{"H2O", "Hydrogen Oxide"}}},
      {"quoted long form", {"the \"Power Good\" (PG) pin"}, {{"PG", "Power Good"}}},
      {"markup stripped", {"**Analog Front End** (<b>AFE</b>)"}, {{"AFE", "Analog Front End"}}},
      {"two in one clause", {"Low Dropout (LDO) and Power Good (PG) outputs"},
       {{"LDO", "Low Dropout"}, {"PG", "Power Good"}}},
      {"inner words keep punctuation", {"PWM (Pulse-Width Modulation,) output"},
       {{"PWM", "Pulse-Width Modulation"}}},
      {"long form within its clause", {"Power Good. Dropout (PGD)"}, {}},
      {"clauses of a page each",
       {"See (below). Use a Low Dropout (LDO) here; Power Good (PG) | (x) Real Time Clock (RTC)"},
       {{"LDO", "Low Dropout"}, {"PG", "Power Good"}, {"RTC", "Real Time Clock"}}},
      {"pages in order", {"Page one has Real Time Clock (RTC)", "Serial Peripheral Interface (SPI)"},
       {{"RTC", "Real Time Clock"}, {"SPI", "Serial Peripheral Interface"}}},
  };
  // Whole vectors are compared, so the order of the pairs and the exact spelling of each long form
  // count too.
  for (const auto& c : cases) EXPECT_EQ(extract_acronyms(c.pages), c.expected) << c.name;
}

TEST(ExtractAcronyms, StopsAtTheTwoHundredthPair) {
  std::vector<std::string> pages;
  std::string page;
  for (int i = 0; i < 210; ++i) {
    // Distinct long forms for one short form: "Alpha Bn" with n spelled out as letters.
    std::string word;
    // Writes i in base 26 with the lowest digit first, so no two values give the same word: 0
    // gives "a", 26 gives "ab", and 199 = 7 * 26 + 17 gives "rh".
    for (int v = i; ; v /= 26) {
      word.push_back(static_cast<char>('a' + v % 26));
      if (v < 26) break;
    }
    page += "Alpha Beta" + word + " (AB). ";
  }
  pages.push_back(page);
  // A well-formed definition that comes after the limit is reached; it would show up as the last
  // pair if extraction went on.
  pages.push_back("Later Page Definition (LPD).");
  const auto pairs = extract_acronyms(pages);
  EXPECT_EQ(pairs.size(), 200u);
  EXPECT_EQ(pairs.back().long_form, "Alpha Betarh");  // the 200th (i = 199)
}

}  // namespace
}  // namespace marl_core::cards
