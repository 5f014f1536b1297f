#pragma once

// Document facts (author, creation date, title) and the PDF date format.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/records.h"
#include "worker/pdf_document.h"

namespace marl_core::worker {

// UNIX seconds (UTC) of a PDF date such as "D:20240115103000+05'30'".
// Leading "D:" and surrounding white space are optional; missing trailing
// fields default to January, the 1st and midnight; a zone is "Z", "+HH",
// "+HH'mm'" or "+HHmm" (likewise with "-"). Nothing for a text that is not
// such a date, and nothing rather than a wrong instant for a plainly wrong
// one: a month 13, a day the month does not have, an hour 24, or a "zone"
// that is really more of a date ("2024-01-15").
std::optional<std::int64_t> parse_pdf_date(std::string_view text);

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

// The document's Author, CreationDate and Title; values that are missing,
// blank or unparsable are absent. Author and Title hold no control
// character other than tab and line feed (each other one becomes a space)
// and are trimmed. Never fails.
records::PdfInfo read_document_info(const PdfDocument& doc);

// One entry of the document information, UTF-8; empty when missing.
std::string read_meta_text(const PdfDocument& doc, const char* tag);

}  // namespace marl_core::worker
