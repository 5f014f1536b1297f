#include "worker/pdf_info.h"

#include <cctype>
#include <vector>

#include "text/unicode.h"

namespace marl_core::worker {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

unsigned two_digits(std::string_view s, std::size_t at) {
  return static_cast<unsigned>((s[at] - '0') * 10 + (s[at + 1] - '0'));
}

// The zone offset in seconds from the text right after the date's digits:
// a sign, then the digits of the rest of the text read as hours and minutes
// (apostrophes and anything else between them skipped; a missing pair is 0).
// "Z", an apostrophe or nothing is UTC. PDF writers vary widely here (HH'mm',
// HHmm, HH'mm, stray text after it), and an odd zone is no reason to lose a
// file's date.
std::int64_t zone_offset(std::string_view rest) {
  if (rest.empty() || (rest[0] != '+' && rest[0] != '-')) return 0;
  unsigned digits[4] = {0, 0, 0, 0};
  std::size_t got = 0;
  for (char c : rest.substr(1)) {
    if (!is_digit(c)) continue;
    if (got < 4) digits[got] = static_cast<unsigned>(c - '0');
    ++got;
  }
  const std::int64_t hours = got >= 2 ? digits[0] * 10 + digits[1] : 0;
  const std::int64_t minutes = got >= 4 ? digits[2] * 10 + digits[3] : 0;
  const std::int64_t offset = hours * 3600 + minutes * 60;
  return rest[0] == '-' ? -offset : offset;
}

}  // namespace

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::optional<std::int64_t> parse_pdf_date(std::string_view text) {
  std::string_view s = text::trim(text);
  if (s.starts_with("D:")) s.remove_prefix(2);
  if (s.empty()) return std::nullopt;
  std::size_t n = 0;
  while (n < s.size() && is_digit(s[n])) ++n;
  if (n < 4) return std::nullopt;
  std::int64_t year = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
  unsigned month = n >= 6 ? two_digits(s, 4) : 1;
  unsigned day = n >= 8 ? two_digits(s, 6) : 1;
  unsigned hour = n >= 10 ? two_digits(s, 8) : 0;
  unsigned minute = n >= 12 ? two_digits(s, 10) : 0;
  unsigned second = n >= 14 ? two_digits(s, 12) : 0;
  // The day is not checked against the month: 30 February runs on into
  // March, as the day count below carries it.
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
  return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second -
         zone_offset(s.substr(n));
}

std::string read_meta_text(const PdfDocument& doc, const char* tag) {
  const pdfium::Api& api = doc.api();
  unsigned long bytes = api.FPDF_GetMetaText(doc.handle(), tag, nullptr, 0);
  if (bytes <= 2) return {};
  std::vector<unsigned short> buf(bytes / 2 + 1, 0);
  unsigned long got = api.FPDF_GetMetaText(doc.handle(), tag, buf.data(), buf.size() * 2);
  if (got == 0 || got > buf.size() * 2) return {};
  return utf16_to_utf8(buf.data(), got / 2);
}

records::PdfInfo read_document_info(const PdfDocument& doc) {
  records::PdfInfo info;
  std::string author(text::trim(read_meta_text(doc, "Author")));
  if (!author.empty()) info.author = std::move(author);
  info.created_secs = parse_pdf_date(read_meta_text(doc, "CreationDate"));
  std::string title(text::trim(read_meta_text(doc, "Title")));
  if (!title.empty()) info.title = std::move(title);
  return info;
}

}  // namespace marl_core::worker
