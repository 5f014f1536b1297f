/*
 * Answers file-level questions for search results and the viewer from single-row lookups in the
 * index. The copy functions look up a file's name, size and page count and hand them to
 * find_duplicate_files, which does the matching. The citation is put together from the file's
 * facts, a year worked out from Unix seconds and a section heading, and each missing part is left
 * out. Most functions pass database errors to the caller, while the citation helpers turn them
 * into absent values.
 */
#include "query/files.h"

#include <fmt/format.h>

#include <algorithm>

#include "cards/sections.h"
#include "db/cjk_segment.h"
#include "db/schema.h"
#include "paths/path_key.h"
#include "query/duplicates.h"
#include "text/unicode.h"

namespace marl_core::query {

namespace {

using db::DbResult;
using db::DbStatus;

// Days since 1970-01-01 to a proleptic Gregorian year (civil-from-days).
std::int64_t year_of_days(std::int64_t days) {
  // Shifts the count so that day 0 is 1 March of year 0, which puts the leap day at the end of a
  // year. Unix day 0 becomes 719468: era 4, day 135080 of that era, year 369 within it.
  days += 719468;
  // Integer division rounds toward zero, so negative days are moved down first to land in the
  // right 400-year era of 146097 days.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March as 0, so January and February are 10 and 11 and belong to the next
  // calendar year. Unix day 0 has doy 306 and mp 10, hence January and 369 + 1600 + 1 = 1970.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  return yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// The optional fields stand for columns that may be NULL; build_citation chooses a fallback for
// each.
struct Facts {
  std::optional<std::string> author;
  std::optional<std::int64_t> created_secs;
  std::int64_t mtime_secs = 0;
  std::optional<std::string> title;
};

std::optional<Facts> read_facts(db::Connection& conn, std::int64_t file_id) {
  auto stmt =
      conn.prepare("SELECT author, created_secs, mtime_secs, title FROM files WHERE id = ?1");
  // A failed read and a missing row look the same to the caller, so a citation can still be built
  // from the file name.
  if (!stmt || !stmt->bind(1, file_id)) return std::nullopt;
  auto row = stmt->next_row<std::optional<std::string>, std::optional<std::int64_t>, std::int64_t,
                            std::optional<std::string>>();
  if (!row || !*row) return std::nullopt;
  auto& [author, created, mtime, title] = **row;
  return Facts{std::move(author), created, mtime, std::move(title)};
}

std::string read_section(db::Connection& conn, std::int64_t file_id, std::uint32_t page_num) {
  // Not every index has the context column, and a query naming it would fail to prepare without
  // it.
  auto has_context = db::fts_has_context_column(conn);
  if (!has_context || !*has_context) return {};
  auto stmt = conn.prepare(
      "SELECT p.context FROM pages_fts p JOIN pages_meta m ON m.rowid = p.rowid "
      "WHERE m.file_id = ?1 AND m.page_num = ?2");
  if (!stmt || !stmt->bind_all(file_id, static_cast<std::int64_t>(page_num))) return {};
  auto has = stmt->step();
  if (!has || !*has) return {};
  // Separators stored in the context text are removed before parsing, so they do not end up in the
  // heading.
  const auto context = db::strip_cjk_separators(stmt->text_view(0));
  return cards::section_path_from_context(context.view()).heading;
}

}  // namespace

std::string_view file_stem_of(std::string_view name) {
  // Without this test the last dot of "..", at index 1, would leave "." as the stem.
  if (name == "..") return name;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  // The result is a view into the argument, so the caller's name has to outlive it.
  return name.substr(0, dot);
}

std::optional<int> citation_year(std::int64_t secs) {
  if (secs < 1) return std::nullopt;
  const std::int64_t year = year_of_days(secs / 86400);
  if (year < 1970 || year > 2100) return std::nullopt;
  return static_cast<int>(year);
}

DbResult<std::optional<FileByKey>> lookup_file_by_key(db::Connection& conn,
                                                      std::string_view path_key) {
  auto stmt = conn.prepare("SELECT id, file_name FROM files WHERE path_key = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind(1, path_key); !b) return std::unexpected(b.error());
  auto row = stmt->next_row<std::int64_t, std::string_view>();
  if (!row) return std::unexpected(row.error());
  // An unknown key is a successful, empty result, which lets callers tell it from a database
  // error.
  if (!*row) return std::optional<FileByKey>();
  const auto [id, name] = **row;
  return std::optional<FileByKey>(FileByKey{id, std::string(name)});
}

DbStatus sort_hits_newest_first(db::Connection& conn, std::vector<SearchHit>& hits) {
  struct DateKey {
    std::int64_t mtime = 0;
    std::size_t first_seen = 0;
  };
  // All times are read before the sort starts, because a comparator has no way to report a failed
  // read.
  std::unordered_map<std::int64_t, DateKey> keys;
  {
    auto stmt = conn.prepare_cached("SELECT mtime_secs FROM files WHERE id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    for (const auto& hit : hits) {
      if (keys.contains(hit.file_id)) continue;
      stmt->reset();
      if (auto b = stmt->bind(1, hit.file_id); !b) return b;
      auto row = stmt->next_row<std::int64_t>();
      if (!row) return std::unexpected(row.error());
      const std::int64_t mtime = *row ? std::get<0>(**row) : 0;
      // keys.size() is taken before the insertion, so files are numbered 0, 1, 2 in the order of
      // their first hits.
      keys.emplace(hit.file_id, DateKey{mtime, keys.size()});
    }
  }
  std::stable_sort(hits.begin(), hits.end(), [&](const SearchHit& a, const SearchHit& b) {
    const DateKey& ka = keys.at(a.file_id);
    const DateKey& kb = keys.at(b.file_id);
    if (ka.mtime != kb.mtime) return ka.mtime > kb.mtime;
    // Files of equal time need this second key to keep their hits together: hits of A, B, A become
    // A, A, B, where a stable sort on time alone would leave them mixed.
    return ka.first_seen < kb.first_seen;
  });
  return {};
}

DbResult<std::unordered_map<std::int64_t, std::size_t>> count_file_copies(
    db::Connection& conn, const std::vector<std::int64_t>& file_ids) {
  std::unordered_map<std::int64_t, std::size_t> counts;
  std::unordered_map<std::int64_t, bool> done;
  auto stmt = conn.prepare("SELECT file_name, size_bytes, page_count FROM files WHERE id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  for (const std::int64_t id : file_ids) {
    // An id listed twice is looked up once.
    if (!done.emplace(id, true).second) continue;
    stmt->reset();
    if (auto b = stmt->bind(1, id); !b) return std::unexpected(b.error());
    auto row = stmt->next_row<std::string_view, std::int64_t, std::int64_t>();
    if (!row) return std::unexpected(row.error());
    if (!*row) continue;
    const auto [name_view, size, pages] = **row;
    // The copy keeps the name independent of the statement's row while find_duplicate_files runs
    // its own queries.
    const std::string name(name_view);
    auto copies = find_duplicate_files(conn, id, name, size, pages);
    if (!copies) return std::unexpected(copies.error());
    // The count includes the file itself, so 2 means one other copy. Files without copies are
    // simply absent from the map.
    if (copies->size() >= 2) counts.emplace(id, copies->size());
  }
  return counts;
}

DbResult<std::vector<std::filesystem::path>> find_copies_of_path(
    db::Connection& conn, const std::filesystem::path& path) {
  const paths::PathRecord record = paths::make_path_key(path);
  auto stmt =
      conn.prepare("SELECT id, file_name, size_bytes, page_count FROM files WHERE path_key = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind(1, record.key); !b) return std::unexpected(b.error());
  auto row = stmt->next_row<std::int64_t, std::string_view, std::int64_t, std::int64_t>();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::vector<std::filesystem::path>{path};
  const auto [id, name_view, size, pages] = **row;
  const std::string name(name_view);
  // An indexed file whose size or page count is not positive gives an empty list here, unlike an
  // unindexed path, which gives itself.
  return find_duplicate_files(conn, id, name, size, pages);
}

DbResult<std::optional<PageOcrBoxes>> read_page_ocr_boxes(db::Connection& conn,
                                                          std::int64_t file_id,
                                                          std::uint32_t page_num) {
  auto stmt = conn.prepare(
      "SELECT source, ocr_boxes_blob FROM pages_meta WHERE file_id = ?1 AND page_num = ?2");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind_all(file_id, static_cast<std::int64_t>(page_num)); !b) {
    return std::unexpected(b.error());
  }
  auto has = stmt->step();
  if (!has) return std::unexpected(has.error());
  if (!*has || stmt->is_null(1)) return std::optional<PageOcrBoxes>();
  auto words = records::read_word_box_list(stmt->blob_view(1));
  // A blob that cannot be decoded is treated as a page without boxes, so the caller sees no error
  // for it.
  if (!words) return std::optional<PageOcrBoxes>();
  return std::optional<PageOcrBoxes>(
      PageOcrBoxes{std::move(*words), stmt->text_view(0) == "native"});
}

std::string build_citation(db::Connection& conn, std::int64_t file_id, std::string_view file_name,
                           std::uint32_t page_num, std::string_view section) {
  const std::string_view fallback = file_stem_of(file_name);
  const std::optional<Facts> facts = read_facts(conn, file_id);

  std::string author;
  std::optional<int> year;
  std::string title(fallback);
  if (facts) {
    if (facts->author) author = std::string(text::trim(*facts->author));
    // The modification time is used just when the creation time is NULL. A stored creation time of
    // 0 yields no year at all, since citation_year rejects values below 1.
    year = citation_year(facts->created_secs ? *facts->created_secs : facts->mtime_secs);
    if (facts->title) {
      const std::string_view t = text::trim(*facts->title);
      // A blank title keeps the file stem set above.
      if (!t.empty()) title = std::string(t);
    }
  }
  std::string byline;
  if (!author.empty() && year) {
    byline = fmt::format(" ({}, {})", author, *year);
  } else if (!author.empty()) {
    byline = fmt::format(" ({})", author);
  } else if (year) {
    byline = fmt::format(" ({})", *year);
  }

  std::string section_text(text::trim(section));
  // The index is asked for a heading just when the caller's section is blank.
  if (section_text.empty()) section_text = read_section(conn, file_id, page_num);
  const std::string section_part =
      section_text.empty() ? std::string() : fmt::format(", §{}", section_text);
  return fmt::format("{}{}, p. {}{}", title, byline, page_num, section_part);
}

std::string quote_with_citation(std::string_view selected, std::string_view citation) {
  std::string joined;
  std::size_t start = 0;
  // The bound is inclusive so that an empty selection still passes once and gives empty quotes.
  // The loop ends because the last line sets start to size + 1.
  while (start <= selected.size()) {
    auto end = selected.find('\n', start);
    if (end == std::string_view::npos) end = selected.size();
    std::string_view line = selected.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = text::trim(line);
    // Blank lines add no space: "a\r\n\n b" is joined as "a b".
    if (!line.empty()) {
      if (!joined.empty()) joined.push_back(' ');
      joined.append(line);
    }
    start = end + 1;
  }
  return fmt::format("\u201c{}\u201d \u2014 {}", joined, citation);
}

}  // namespace marl_core::query
