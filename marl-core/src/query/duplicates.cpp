/*
 * Recognises copies of a document in the index, either to fold a ranked hit list onto one copy or
 * to list the paths of one file's copies. Both routes narrow by size, page count and
 * copy_base_name, which come from a single row per file, before they compare the bodies from
 * read_first_page_body. Each then ranks what remains with copy_order. The fold looks at the files
 * among the hits, while the path list searches the whole files table.
 */
#include "query/duplicates.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "db/file_rows.h"
#include "paths/path_key.h"
#include "query/files.h"
#include "text/unicode.h"

namespace marl_core::query {

namespace {

using db::DbResult;
using db::DbStatus;

bool all_ascii_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct CopyRow {
  std::int64_t id = 0;
  std::string display_path;
  std::string file_name;
  std::filesystem::path path;  // rebuilt from the raw form
};

// Downloads and temporary folders last, then shorter names, then paths.
bool copy_order(const CopyRow& a, const CopyRow& b) {
  const bool ta = is_temporary_location(a.display_path);
  const bool tb = is_temporary_location(b.display_path);
  // A file in an ordinary folder sorts first whatever its name: /home/u/docs/x_copy.pdf comes
  // before /home/u/DOWNLOADS/x.pdf.
  if (ta != tb) return !ta;
  if (a.file_name.size() != b.file_name.size()) return a.file_name.size() < b.file_name.size();
  return a.display_path < b.display_path;
}

// std::hash has no version for pairs. The pages of one file get neighbouring values, (7, 2) giving
// 7000023; pairs that share a hash are still told apart by the set's equality test.
struct HitKeyHash {
  std::size_t operator()(const std::pair<std::int64_t, std::int32_t>& k) const noexcept {
    return std::hash<std::int64_t>()(k.first * 1000003 + k.second);
  }
};

}  // namespace

std::string copy_base_name(std::string_view file_name) {
  // Lower-casing comes first so that the markers below match in any case. The result is copied
  // because it is cut from a temporary that ends with this statement.
  std::string text(text::trim(text::to_lower(file_stem_of(file_name))));
  bool cut_number = false;
  const auto open_space = text.rfind(" (");
  if (open_space != std::string::npos) {
    // For "report (2)" open_space is 6 and the size 10, so one character, "2", is tested. The
    // minimum of open_space + 3 keeps the length from wrapping below zero; empty brackets give an
    // empty text, which does not count as a number.
    if (text.ends_with(')') && text.size() >= open_space + 3 &&
        all_ascii_digits(
            std::string_view(text).substr(open_space + 2, text.size() - open_space - 3))) {
      text.resize(open_space);
      cut_number = true;
    }
  }
  // At most one number is cut. In "x (12)(3)" the last " (" is followed by "12)(3", so the bare
  // bracket is tried and leaves "x (12)".
  if (!cut_number) {
    const auto open = text.rfind('(');
    if (open != std::string::npos && text.ends_with(')') && text.size() >= open + 2 &&
        all_ascii_digits(std::string_view(text).substr(open + 1, text.size() - open - 2))) {
      text.resize(open);
    }
  }
  // This marker has to go before " copy", which would also match "report - copy" and leave "report
  // -". The number is already gone, so "report_copy (1)" loses its marker too.
  if (text.ends_with(" - copy")) text.resize(text.size() - 7);
  if (text.ends_with("_copy")) text.resize(text.size() - 5);
  if (text.ends_with(" copy")) text.resize(text.size() - 5);
  return text;
}

bool is_temporary_location(std::string_view display_path) {
  const std::string lower = text::to_lower(display_path);
  // Separators on both sides make a marker match a whole folder name, not mydownloads or a file
  // called downloads.pdf.
  for (std::string_view marker : {"/downloads/", "\\downloads\\", "/temp/", "\\temp\\", "/tmp/"}) {
    if (lower.find(marker) != std::string::npos) return true;
  }
  return false;
}

DbResult<std::string> read_first_page_body(db::Connection& conn, std::int64_t file_id) {
  auto stmt = conn.prepare_cached(
      "SELECT p.body FROM pages_fts p JOIN pages_meta m ON m.rowid = p.rowid "
      "WHERE m.file_id = ?1 ORDER BY m.page_num LIMIT 1");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind(1, file_id); !b) return std::unexpected(b.error());
  auto row = stmt->next_row<std::string_view>();
  if (!row) return std::unexpected(row.error());
  // Having no page text is not an error, so two such files in one group compare as equal.
  if (!*row) return std::string();
  return std::string(std::get<0>(**row));
}

DbStatus group_duplicate_files(db::Connection& conn, std::vector<SearchHit>& hits) {
  std::vector<std::int64_t> ids;
  {
    std::unordered_set<std::int64_t> seen;
    for (const auto& hit : hits) {
      if (seen.insert(hit.file_id).second) ids.push_back(hit.file_id);
    }
  }
  // With fewer than two distinct files nothing can fold, so the connection is not touched and
  // repeated pages stay in the list.
  if (ids.size() < 2) return {};

  // Files grouped by (size, page count, name key), groups in order of first
  // appearance.
  using GroupKey = std::tuple<std::int64_t, std::int64_t, std::string>;
  // The map sorts by key, so it serves just to find a group's index; the vector keeps the order of
  // first appearance.
  std::map<GroupKey, std::size_t> group_index;
  std::vector<std::vector<CopyRow>> groups;
  {
    auto stmt = conn.prepare_cached(
        "SELECT display_path, file_name, size_bytes, page_count, path_raw FROM files "
        "WHERE id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    for (const std::int64_t id : ids) {
      stmt->reset();
      if (auto b = stmt->bind(1, id); !b) return b;
      auto facts = stmt->next_row<std::string_view, std::string_view, std::int64_t, std::int64_t>();
      if (!facts) return std::unexpected(facts.error());
      if (!*facts) continue;
      const auto [display, name, size, pages] = **facts;
      if (size <= 0 || pages <= 0) continue;
      auto path = db::read_file_path_column(*stmt, 0, 4);
      if (!path) return std::unexpected(path.error());
      CopyRow row{id, std::string(display), std::string(name), std::move(*path)};
      GroupKey key{size, pages, copy_base_name(row.file_name)};
      // groups.size() is read before the new group is appended, so it is the index that group will
      // get.
      auto [it, inserted] = group_index.try_emplace(std::move(key), groups.size());
      if (inserted) groups.emplace_back();
      groups[it->second].push_back(std::move(row));
    }
  }

  struct Canonical {
    paths::PathRecord path;
    std::int64_t file_id = 0;
    std::string file_name;
  };
  std::unordered_map<std::int64_t, Canonical> mapped;
  for (auto& group : groups) {
    // Skipping single files here saves reading their page text.
    if (group.size() < 2) continue;
    // Split by first-page body, sets in order of first appearance.
    std::unordered_map<std::string, std::size_t> by_body;
    std::vector<std::vector<CopyRow>> sets;
    for (auto& row : group) {
      auto body = read_first_page_body(conn, row.id);
      if (!body) return std::unexpected(body.error());
      auto [it, inserted] = by_body.try_emplace(std::move(*body), sets.size());
      if (inserted) sets.emplace_back();
      sets[it->second].push_back(std::move(row));
    }
    for (auto& set : sets) {
      if (set.size() < 2) continue;
      std::stable_sort(set.begin(), set.end(), copy_order);
      const CopyRow& first = set.front();
      const Canonical canonical{paths::make_path_key(first.path), first.id, first.file_name};
      // The canonical copy at index 0 is left out because its hits already point at the right
      // file.
      for (std::size_t i = 1; i < set.size(); ++i) mapped.emplace(set[i].id, canonical);
    }
  }
  if (mapped.empty()) return {};

  std::vector<SearchHit> out;
  out.reserve(hits.size());
  std::unordered_set<std::pair<std::int64_t, std::int32_t>, HitKeyHash> taken;
  for (auto& hit : hits) {
    if (auto it = mapped.find(hit.file_id); it != mapped.end()) {
      hit.path = it->second.path;
      hit.file_name = it->second.file_name;
      hit.file_id = it->second.file_id;
    }
    // The key is taken after the rewrite, so page 1 of a copy and page 1 of the canonical file
    // collide. The earlier hit wins and keeps its other fields, such as the snippet.
    if (taken.emplace(hit.file_id, hit.page_num).second) out.push_back(std::move(hit));
  }
  hits = std::move(out);
  return {};
}

DbResult<std::vector<std::filesystem::path>> find_duplicate_files(db::Connection& conn,
                                                                  std::int64_t file_id,
                                                                  std::string_view file_name,
                                                                  std::int64_t size_bytes,
                                                                  std::int64_t page_count) {
  std::vector<std::filesystem::path> out;
  if (size_bytes <= 0 || page_count <= 0) return out;
  const std::string key = copy_base_name(file_name);
  std::vector<CopyRow> rows;
  {
    auto stmt = conn.prepare_cached(
        "SELECT id, display_path, file_name, path_raw FROM files "
        "WHERE size_bytes = ?1 AND page_count = ?2");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind_all(size_bytes, page_count); !b) return std::unexpected(b.error());
    while (true) {
      auto has = stmt->step();
      if (!has) return std::unexpected(has.error());
      if (!*has) break;
      auto id = stmt->int64(0);
      if (!id) return std::unexpected(id.error());
      CopyRow row{*id, std::string(stmt->text_view(1)), std::string(stmt->text_view(2)), {}};
      // SQL cannot apply copy_base_name, so names are compared here, before the raw path is
      // decoded for rows that would be dropped.
      if (copy_base_name(row.file_name) != key) continue;
      auto path = db::read_file_path_column(*stmt, 1, 3);
      if (!path) return std::unexpected(path.error());
      row.path = std::move(*path);
      rows.push_back(std::move(row));
    }
  }
  // A lone candidate has nothing to be compared with and is returned without reading page text.
  if (rows.size() < 2) {
    for (auto& row : rows) out.push_back(std::move(row.path));
    return out;
  }
  auto own_body = read_first_page_body(conn, file_id);
  if (!own_body) return std::unexpected(own_body.error());
  std::vector<CopyRow> kept;
  for (auto& row : rows) {
    // The file itself is kept without comparing its body to itself.
    if (row.id != file_id) {
      auto body = read_first_page_body(conn, row.id);
      if (!body) return std::unexpected(body.error());
      if (*body != *own_body) continue;
    }
    kept.push_back(std::move(row));
  }
  std::stable_sort(kept.begin(), kept.end(), copy_order);
  for (auto& row : kept) out.push_back(std::move(row.path));
  return out;
}

}  // namespace marl_core::query
