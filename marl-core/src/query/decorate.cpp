/*
 * Adds to a list of search hits what is read from the index per page or per file, and groups the
 * hits by file. attach_page_figures changes the hits in place, while count_hit_file_copies and
 * attach_citations leave them alone and return maps keyed by file id. order_hits_by_file first
 * derives a score and a first position for each file, then sorts with file_rank_order, which needs
 * both maps. The database functions stop at the first error and pass it on, so hits handled before
 * a failure in attach_page_figures keep their changes.
 */
#include "query/decorate.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "query/files.h"
#include "query/highlight_terms.h"
#include "text/unicode.h"

namespace marl_core::query {

namespace {

using db::DbResult;
using db::DbStatus;

// Of a pair where one value is not a number, the other is taken.
float min_of(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}
float max_of(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}
float clamp01(float v) {
  // The negated test is true for a NaN as well as for negatives; v < 0 would let a NaN through.
  if (!(v >= 0.0f)) return 0.0f;  // also a NaN left after min/max
  return v > 1.0f ? 1.0f : v;
}

// Maps a query's kind word to the stored figure label. An unknown word fits nothing, and figure
// means images only, not charts or tables.
bool tag_fits_label(std::string_view tag, std::string_view label) {
  if (tag == "figure") return label == "image";
  if (tag == "image") return label == "image";
  if (tag == "chart") return label == "chart";
  if (tag == "table") return label == "table";
  if (tag == "equation") return label == "formula";
  return false;
}

}  // namespace

DbStatus attach_page_figures(db::Connection& conn, std::span<SearchHit> hits,
                             const std::vector<QueryTermPattern>& patterns,
                             const KindTags& kind_tags) {
  for (SearchHit& hit : hits) {
    auto stmt = conn.prepare_cached(
        "SELECT label, x0, y0, x1, y1, caption, text FROM figures\n"
        "WHERE file_id = ?1 AND page_num = ?2");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind_all(hit.file_id, static_cast<std::int64_t>(hit.page_num)); !b) {
      return b;
    }
    std::optional<FigureMatch> best;
    std::size_t best_found = 0;
    float best_area = 0.0f;
    auto read = stmt->for_each_row<std::string_view, double, double, double, double,
                                   std::string_view, std::string_view>(
        [&](std::string_view label, double x0, double y0, double x1, double y1,
            std::string_view caption, std::string_view text) {
          const float c[4] = {static_cast<float>(x0), static_cast<float>(y0),
                              static_cast<float>(x1), static_cast<float>(y1)};
          // Corners may be stored in either order: x values 0.6 and 0.1 become 0.1 to 0.6. The
          // area below is therefore never negative.
          const records::NormRect rect{clamp01(min_of(c[0], c[2])), clamp01(min_of(c[1], c[3])),
                                      clamp01(max_of(c[0], c[2])), clamp01(max_of(c[1], c[3]))};
          const float area = (rect.x1 - rect.x0) * (rect.y1 - rect.y0);
          // The line break keeps the last word of the caption from running into the first word of
          // the text.
          const std::string search_text = std::string(caption) + "\n" + std::string(text);

          std::size_t found_count = 0;
          if (!patterns.empty() && !search_text.empty()) {
            FoundTerms found;
            record_found_terms(locate_query_terms(search_text, patterns), patterns, found);
            found_count = found.size();
          }
          const bool kind_match =
              std::any_of(kind_tags.tags.begin(), kind_tags.tags.end(),
                          [&](const std::string& tag) { return tag_fits_label(tag, label); });
          // A fitting kind only admits a figure and adds nothing to its rank, so one query word
          // found elsewhere on the page beats it.
          if (found_count == 0 && !kind_match) return;
          // Strict comparisons leave the earlier row in place when both count and area are equal.
          if (!best || found_count > best_found ||
              (found_count == best_found && area > best_area)) {
            // Label and caption arrive as views, so the winner is stored in strings of its own
            // that outlast the row.
            best = FigureMatch{std::string(label), std::string(caption), rect};
            best_found = found_count;
            best_area = area;
          }
        });
    if (!read) return read;
    if (best) {
      // The caption must be read before best is moved into the hit below. Without a caption the
      // hit keeps its section and heading flag but still gets the figure.
      if (!best->caption.empty()) {
        hit.section = best->caption;
        hit.section_is_heading = true;
      }
      hit.figure = std::move(best);
    }
  }
  return {};
}

DbResult<std::unordered_map<std::int64_t, std::size_t>> count_hit_file_copies(
    db::Connection& conn, const std::vector<SearchHit>& hits) {
  std::vector<std::int64_t> ids;
  std::unordered_set<std::int64_t> seen;
  for (const auto& hit : hits) {
    // insert reports whether the id is new, so each file is asked for once, in the order of the
    // hits.
    if (seen.insert(hit.file_id).second) ids.push_back(hit.file_id);
  }
  return count_file_copies(conn, ids);
}

DbResult<std::unordered_map<std::int64_t, FileCitation>> attach_citations(
    db::Connection& conn, const std::vector<SearchHit>& hits) {
  std::unordered_map<std::int64_t, FileCitation> out;
  for (const auto& hit : hits) {
    if (out.contains(hit.file_id)) continue;
    auto stmt = conn.prepare_cached(
        "SELECT COALESCE(title, ''), COALESCE(author, ''), created_secs FROM files WHERE id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind(1, hit.file_id); !b) return std::unexpected(b.error());
    auto row = stmt->next_row<std::string_view, std::string_view, std::optional<std::int64_t>>();
    if (!row) return std::unexpected(row.error());
    // A file id without a row gets no entry, so callers must expect missing keys.
    if (!*row) continue;
    const auto [title, author_text, created] = **row;
    const std::string author(text::trim(author_text));
    std::string year;
    // The year is left out both when no creation time is stored and when citation_year gives none.
    if (created) {
      if (auto y = citation_year(*created)) year = std::to_string(*y);
    }
    FileCitation citation;
    citation.title = std::string(text::trim(title));
    citation.byline = author;
    if (!year.empty()) {
      // The separator is added only between two parts, so a year alone stands without a leading
      // dot.
      if (!citation.byline.empty()) citation.byline += " \u00B7 ";
      citation.byline += year;
    }
    out.emplace(hit.file_id, std::move(citation));
  }
  return out;
}

bool file_rank_order(const SearchHit& a, const SearchHit& b,
                     const std::unordered_map<std::int64_t, float>& file_scores,
                     const std::unordered_map<std::int64_t, std::size_t>& first_seen) {
  // Tested before the file score, so a file with both kinds of hits is split into two groups.
  if (a.weak != b.weak) return !a.weak;
  const auto score_of = [&](std::int64_t id) {
    auto it = file_scores.find(id);
    // A file with only weak hits has no score and counts as 0.
    return it == file_scores.end() ? 0.0f : it->second;
  };
  const float sa = score_of(a.file_id);
  const float sb = score_of(b.file_id);
  if (sa != sb) return sa > sb;
  // Every hit's file must be in first_seen, as at() throws otherwise. Two hits of one file with
  // equal weak flags compare as equal here.
  return first_seen.at(a.file_id) < first_seen.at(b.file_id);
}

void order_hits_by_file(std::vector<SearchHit>& hits) {
  std::unordered_map<std::int64_t, std::size_t> first_seen;
  std::unordered_map<std::int64_t, std::vector<float>> scores;
  for (const auto& hit : hits) {
    // The size is taken before the insertion, and a known file keeps its value: files 7, 3, 7 give
    // positions 0 and 1.
    first_seen.try_emplace(hit.file_id, first_seen.size());
    if (!hit.weak) scores[hit.file_id].push_back(hit.score);
  }
  std::unordered_map<std::int64_t, float> file_scores;
  for (auto& [id, list] : scores) {
    std::sort(list.begin(), list.end(), std::greater<float>());
    float s = 0.0f;
    const float factors[3] = {1.0f, 0.5f, 0.25f};
    // Scores 0.8, 0.6, 0.4 and 0.4 give 0.8 + 0.3 + 0.1 = 1.2; the fourth adds nothing, so many
    // middling pages cannot outweigh a few strong ones.
    for (std::size_t i = 0; i < list.size() && i < 3; ++i) s += factors[i] * list[i];
    file_scores.emplace(id, s);
  }
  // The sort must be stable: hits of one file compare as equal and keep their incoming order.
  std::stable_sort(hits.begin(), hits.end(), [&](const SearchHit& a, const SearchHit& b) {
    return file_rank_order(a, b, file_scores, first_seen);
  });
}

}  // namespace marl_core::query
