/*
 * Checks how the worker reads a PDF's author, date and title, and how it tells from an error text
 * that a file needs a password. The tables pair an input with its expected result, and failures
 * print the text or path of the case. Expected times come from at(), which itself relies on
 * days_from_civil, so that function is also held to fixed numbers. The last test goes the whole
 * way, from a PDF written to disk to the finished record.
 */
#include "worker/pdf_info.h"

#include <gtest/gtest.h>

#include "testing/pdf_fixtures.h"
#include "testing/temp_dir.h"
#include "worker/pdf_test_env.h"

namespace marl_core::worker {
namespace {


// Seconds since 1970-01-01 in UTC, with the zone already taken off by the caller. The fields are
// simply added up, so 23:59:60 is the same number as 00:00:00 of the next day.
std::int64_t at(std::int64_t y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
  return days_from_civil(y, m, d) * 86400 + hh * 3600 + mm * 60 + ss;
}

// An `expected` of nullopt means the text must be refused, which is not the same as 0, a valid
// time at the epoch.
struct DateCase {
  const char* text;
  std::optional<std::int64_t> expected;
};

TEST(ParsePdfDate, ReadsTheFormsPdfFilesUseAndRefusesWrongDates) {
  // Fields left out take their first value, so "D:2024" is 1 January at midnight. The zone is
  // subtracted to reach UTC: 10:30 at +05'30' is 05:00, 10:30 at -08'00' is 18:30, and 25 hours
  // taken off 10:30 give 09:30 the day before. Days up to 31 pass in each month and run over into
  // the next one.
  const DateCase cases[] = {
      {"D:20240115103000+05'30'", at(2024, 1, 15, 5, 0, 0)},
      {"D:2024", at(2024, 1, 1)},
      {"D:20241301", std::nullopt},                 // month 13
      {"2024-01-15", at(2024, 1, 1, 1, 15, 0)},     // "-01-15" reads as the zone -01:15
      {"D:20240115103000Z", at(2024, 1, 15, 10, 30, 0)},
      {"D:20240115103000Z00'00'", at(2024, 1, 15, 10, 30, 0)},
      {"D:20240115103000-08'00'", at(2024, 1, 15, 18, 30, 0)},
      {"D:20240115103000-0800", at(2024, 1, 15, 18, 30, 0)},
      {"D:20240115103000+01", at(2024, 1, 15, 9, 30, 0)},
      {"D:20240115103000'", at(2024, 1, 15, 10, 30, 0)},
      {"  D:202401151030  ", at(2024, 1, 15, 10, 30, 0)},
      {"20240115", at(2024, 1, 15)},
      {"D:197001010000", 0},
      {"D:19691231235959Z", -1},
      {"D:20240229", at(2024, 2, 29)},              // leap day
      {"D:20230229", at(2023, 3, 1)},               // 2023 has no 29 February: 1 March
      {"D:20230230", at(2023, 3, 2)},               // 30 February is 2 March
      {"D:20240230", at(2024, 3, 1)},               // and 1 March in a leap year
      {"D:20240431", at(2024, 5, 1)},               // 31 April is 1 May
      {"D:20240132", std::nullopt},                 // day 32
      {"D:20240100", std::nullopt},                 // day 0
      {"D:20240015", std::nullopt},                 // month 0
      {"D:2024011524", std::nullopt},               // hour 24
      {"D:202401152360", std::nullopt},             // minute 60
      {"D:20240115235960", at(2024, 1, 15, 23, 59, 60)},  // leap second
      {"D:20241231235960Z", at(2025, 1, 1)},
      {"D:20240115235961", std::nullopt},
      {"D:20240115103000123", at(2024, 1, 15, 10, 30, 0)},  // extra digits ignored
      {"D:20240115103000+25'00'", at(2024, 1, 14, 9, 30, 0)},  // the zone is not checked
      {"D:20240115103000+05'30'junk", at(2024, 1, 15, 5, 0, 0)},  // other characters skipped
      {"D:20240115103000+5", at(2024, 1, 15, 10, 30, 0)},  // one digit: no hours
      {"D:20240115103000+05'3", at(2024, 1, 15, 5, 30, 0)},  // one digit: no minutes
      {"D:20240115103000-", at(2024, 1, 15, 10, 30, 0)},
      {"D:20240115103000 +05'00'", at(2024, 1, 15, 10, 30, 0)},  // the zone must follow the digits
      {"D:202", std::nullopt},
      {"D:", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"yesterday", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_pdf_date(c.text), c.expected) << "date text: '" << c.text << "'";
  }
}

TEST(DaysFromCivil, CountsFromTheEpoch) {
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  // The thirty years from 1970 hold 7 leap days, so 1 January 2000 is day 10957; 31 days of
  // January and 29 of February add 60. A leap rule that skipped the year 2000 would be one day
  // short here.
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
  // Days before the epoch count down from zero.
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  // Day 19737, checked as seconds against a literal that does not pass through at().
  EXPECT_EQ(days_from_civil(2024, 1, 15) * 86400, 1705276800);
}

// Either word is enough, in upper or lower case. The two PDFium messages show that a load error as
// such does not count, and an empty text is no match.
TEST(IsPasswordError, LooksForPasswordOrEncryption) {
  const std::pair<const char*, bool> cases[] = {
      {"PDF is encrypted", true},
      {"password required or incorrect (PDFium error 4)", true},
      {"PASSWORD needed", true},
      {"Document is ENCRYPTED", true},
      {"not a PDF or corrupted (PDFium error 3)", false},
      {"Invalid PDF structure", false},
      {"", false},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(is_password_error(text), expected) << text;
}

// `info` holds the entries written into the PDF; `expected` lists author, date and title in that
// order.
struct InfoCase {
  std::map<std::string, std::string> info;
  records::PdfInfo expected;
};

TEST(ReadDocumentInfo, TakesAuthorDateAndTitleLeavingOutWhatIsBlankOrWrong) {
  // Each field stands alone: in the second case a blank author and a month 13 give nullopt, yet
  // the title is still read and trimmed. The third carries letters outside ASCII through the file
  // and back, and the last expects an empty record from a document without entries.
  const InfoCase cases[] = {
      {{{"Title", "Motor driver datasheet"}, {"Author", "Jane Roe"}, {"CreationDate", "D:20240115103000+05'30'"}},
       {"Jane Roe", at(2024, 1, 15, 5, 0, 0), "Motor driver datasheet"}},
      {{{"Title", "  Padded title  "}, {"Author", "   "}, {"CreationDate", "D:20241301"}},
       {std::nullopt, std::nullopt, "Padded title"}},
      {{{"Author", "Zoë Ångström"}, {"CreationDate", "D:2024"}}, {"Zoë Ångström", at(2024, 1, 1), std::nullopt}},
      {{}, {}},
  };
  marl_testing::TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    marl_testing::DocSpec desc;
    desc.pages.push_back(marl_testing::text_page({"Some text"}));
    desc.info = c.info;
    // The counter gives each case a file of its own, so the path in a failure message tells which
    // case it was.
    auto path = marl_testing::write_pdf(dir / ("info" + std::to_string(n++) + ".pdf"), desc);
    auto doc = testing::open_test_pdf(path);
    EXPECT_EQ(read_document_info(doc), c.expected) << path;
  }
}

}  // namespace
}  // namespace marl_core::worker
