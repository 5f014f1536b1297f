/*
 * Turns the ranked pages of a keyword search into hits with snippets, batch by batch.
 * run_ranked_query takes rowids in rank order from a RankedPageStream, and examine_row reads each
 * page's texts, applies the value ranges and passes them to the exact-case or the normal branch,
 * which picks the snippet and says whether the hit collapses into one per file. The accumulator
 * carries hits and collapse slots from batch to batch, and an optional memo spares repeated
 * examinations. build_ranked_sql states the same page order as a single SQL statement.
 */
#include "query/ranked_query.h"

#include <fmt/format.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>

#include "cards/page_kind.h"
#include "cards/sections.h"
#include "db/cjk_segment.h"
#include "db/file_rows.h"
#include "paths/path_key.h"
#include "query/highlight_terms.h"
#include "query/page_ranking.h"
#include "query/rank_constants.h"
#include "query/read_transaction.h"
#include "query/snippet.h"
#include "query/text_basics.h"
#include "text/unicode.h"
#include "units/units.h"

namespace marl_core::query {
namespace {

// The cap holds for one hit, over all its matched quantities together.
constexpr std::size_t kMaxValueTexts = 24;
constexpr std::size_t kOpeningWords = 12;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

std::string nfc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* norm = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  const auto input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (norm->isNormalized(input, status) && U_SUCCESS(status)) return std::string(text);
  // The check above may have left a failure in status, and ICU functions do nothing when they are
  // entered with one.
  status = U_ZERO_ERROR;
  const auto out = norm->normalize(input, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string utf8;
  out.toUTF8String(utf8);
  return utf8;
}

std::string remove_zwsp(std::string_view text) {
  std::string out;
  append_skipping_zwsp(out, text);
  return out;
}

// The variants of a group are alternatives: one of them found is enough, and an empty group is
// never found.
bool sequence_in(std::string_view text, const CaseGroup& group) {
  const auto words = token_slices(text);
  for (const auto& v : group) {
    if (contains_token_sequence(words, TokenSequence{v.tokens, v.prefix})) return true;
  }
  return false;
}

std::vector<ByteSpan> quantity_spans(const std::vector<units::Quantity>& quantities) {
  std::vector<ByteSpan> spans;
  for (const auto& q : quantities) spans.insert(spans.end(), q.spans.begin(), q.spans.end());
  return spans;
}

// The body's first twelve words with their gaps collapsed.
std::string body_opening(std::string_view body) {
  const auto spans = query_word_spans(body);
  if (spans.empty()) return {};
  const std::size_t n = std::min(spans.size(), kOpeningWords);
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    // Only the gaps between words are carried over, so whatever stands before the first word is
    // left out.
    if (i > 0) snippet_gap_text(out, body.substr(spans[i - 1].end, spans[i].start - spans[i - 1].end));
    out.append(body.substr(spans[i].start, spans[i].end - spans[i].start));
  }
  // A body of exactly twelve words gets no ellipsis; one of thirteen does.
  if (spans.size() > kOpeningWords) out += kEllipsis;
  return remove_zwsp(out);
}

// The needle must not be empty: find would then return pos itself and the loop would not advance.
std::string remove_all(std::string_view text, std::string_view needle) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const auto at = text.find(needle, pos);
    if (at == std::string_view::npos) break;
    out.append(text.substr(pos, at - pos));
    pos = at + needle.size();
  }
  out.append(text.substr(pos));
  return out;
}

// Views only: the strings behind them live in examine_row and must outlast the branch that reads
// them.
struct RowTexts {
  std::string_view body, context, chrome, tags, figure, file_name_fts;
};

// collapse is set when the match lies only in texts such as the chrome or the file name;
// run_ranked_query then keeps one such hit per file.
struct BranchResult {
  std::string snippet;
  bool collapse = false;
};

// Tries the columns in a fixed order and returns at the first that yields a snippet: body, figure,
// context or tags, chrome, file name. Only the last two make the hit collapse. It also writes the
// terms found in no column into hit.missing_terms.
BranchResult normal_branch(const SearchRequest& request, const RowTexts& t,
                           const std::vector<QueryTermPattern>& patterns,
                           const std::vector<units::Quantity>& matched, SearchHit& hit) {
  const auto body_loc = locate_query_terms(t.body, patterns);
  FoundTerms found;
  if (!patterns.empty()) {
    if (!t.body.empty()) record_found_terms(body_loc, patterns, found);
    auto record = [&](std::string_view text) {
      if (!text.empty()) record_found_terms(locate_query_terms(text, patterns), patterns, found);
    };
    record(t.context);
    record(t.chrome);
    record(t.tags);
    record(t.figure);
    // A term that stands only in the file name counts as missing unless the request matches file
    // names.
    if (request.match_file_names) record(t.file_name_fts);
  }
  for (const auto& p : patterns) {
    if (found.contains(p.text)) continue;
    // Several patterns may carry the same text; it is listed once.
    if (std::find(hit.missing_terms.begin(), hit.missing_terms.end(), p.text) != hit.missing_terms.end()) continue;
    hit.missing_terms.push_back(p.text);
  }

  static const std::vector<ByteSpan> kNoSpans;
  const bool is_drawing = hit.kind == cards::PageKind::Drawing;
  // The positions in body_loc are reused only for a body without highlight marks; a marked one is
  // handed to snippet_for_text as a whole.
  const bool has_marks = t.body.find(kHighlightOpen) != std::string_view::npos ||
                         t.body.find(kHighlightClose) != std::string_view::npos;
  const auto spans = quantity_spans(matched);
  std::optional<std::string> window =
      has_marks ? snippet_for_text(t.body, patterns, spans, hit.section)
                : best_snippet_window(t.body, body_loc, patterns, spans, hit.section);
  if (window) {
    if (is_drawing && !hit.section.empty()) {
      // Tests whether a drawing matches only through its section heading: if the body without that
      // heading yields no snippet, the list of views says more than the heading repeated. The
      // quantity spans are byte offsets into the full body and would not fit the shortened copy,
      // hence kNoSpans.
      const std::string without = remove_all(t.body, hit.section);
      if (!snippet_for_text(without, patterns, kNoSpans, "")) {
        if (auto views = cards::collect_drawing_views(t.body)) return {*views, false};
      }
    }
    return {compose_hit_snippet(*window), false};
  }
  if (auto w = snippet_for_text(t.figure, patterns, kNoSpans, "")) return {compose_hit_snippet(*w), false};
  // A match in the context or the tags is not shown itself; the hit gets the drawing's views or
  // the opening words of the body, and an empty snippet when the body has no words.
  if (snippet_for_text(t.context, patterns, kNoSpans, "") ||
      snippet_for_text(t.tags, patterns, kNoSpans, "")) {
    if (is_drawing) {
      if (auto views = cards::collect_drawing_views(t.body)) return {*views, false};
    }
    const auto opening = body_opening(t.body);
    return {opening.empty() ? std::string() : compose_hit_snippet(opening), false};
  }
  if (auto w = snippet_for_text(t.chrome, patterns, kNoSpans, "")) return {compose_hit_snippet(*w), true};
  if (request.match_file_names) {
    if (auto w = snippet_for_text(t.file_name_fts, patterns, kNoSpans, "")) return {*w, true};
  }
  // No column gave a snippet: the row still becomes a hit, with an empty snippet and without
  // collapsing.
  return {};
}

// nullopt: the row is dropped.
std::optional<BranchResult> exact_case_branch(const SearchRequest& request, const RowTexts& t,
                                              const std::vector<CaseGroup>& groups) {
  // Counts the groups found in any searched column. Any-word mode needs one of them, every other
  // mode needs all; with three groups of which two are found, only any-word mode keeps the row.
  std::size_t passing = 0;
  for (const auto& g : groups) {
    if (case_group_matches(t.body, t.context, t.chrome, t.file_name_fts, request, g)) ++passing;
  }
  const bool ok = request.mode == MatchMode::AnyWord ? passing > 0 : passing == groups.size();
  if (!ok) return std::nullopt;

  // Must live to the end of the function, since source and the chosen lines are views into it.
  const auto clean_body = strip_highlight_marks(t.body);
  bool in_body = false, in_body_or_context = false;
  for (const auto& g : groups) {
    const bool b = sequence_in(clean_body.view(), g);
    in_body = in_body || b;
    in_body_or_context = in_body_or_context || b || sequence_in(t.context, g);
  }
  BranchResult result;
  // A match in the context keeps the page as a hit of its own, although the snippet source below
  // is the file name whenever the body holds no group.
  result.collapse = !in_body_or_context;
  const std::string_view source = in_body ? clean_body.view() : t.file_name_fts;

  std::vector<SequenceGroup> marks;
  for (const auto& g : groups) {
    SequenceGroup sg;
    sg.joined = true;
    for (const auto& v : g) sg.sequences.push_back(TokenSequence{v.tokens, v.prefix});
    marks.push_back(std::move(sg));
  }
  // The first line holding every group wins and ends the search; failing that, the first line
  // holding any. For groups A and B, the lines "A" and "A B" give the second, while "A" and "B"
  // give the first.
  std::optional<std::string_view> all_line, any_line;
  std::size_t pos = 0;
  while (pos <= source.size() && !all_line) {
    auto nl = source.find('\n', pos);
    if (nl == std::string_view::npos) nl = source.size();
    std::string_view line = source.substr(pos, nl - pos);
    // After the last line pos lies past the end of source, so the loop also stops when that line
    // is blank and skipped.
    pos = nl + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = text::trim(line);
    if (line.empty()) continue;
    std::size_t count = 0;
    for (const auto& g : groups) count += sequence_in(line, g) ? 1 : 0;
    if (count == groups.size() && count > 0) all_line = line;
    else if (count > 0 && !any_line) any_line = line;
    if (nl == source.size()) break;
  }
  const auto line = all_line ? all_line : any_line;
  // Without a matching line, as when only the context matched, the snippet stays empty.
  if (line) result.snippet = truncate_snippet(mark_exact_sequences(*line, marks));
  return result;
}

void append_value_texts(std::string_view body, const std::vector<units::Quantity>& matched,
                        std::vector<std::string>& out) {
  for (const auto& q : matched) {
    for (const auto& s : q.spans) {
      if (out.size() >= kMaxValueTexts) return;
      // A span that does not fit the body would make substr throw or take the wrong length.
      if (s.end > body.size() || s.start > s.end) continue;
      const auto collapsed =
          text::collapse_white_space(remove_zwsp(body.substr(s.start, s.end - s.start)));
      const auto forms = units::fold_unit_symbols(collapsed);
      std::string folded = forms.empty() ? collapsed : forms.back();
      // Compared after folding, so that spellings which differ only in white space or unit symbols
      // are listed once.
      if (std::find(out.begin(), out.end(), folded) == out.end()) out.push_back(std::move(folded));
    }
  }
}

// One row of the batch examined into a hit (its score aside), with whether
// it collapses into its file's one hit; nothing when the row is dropped.
db::DbResult<std::optional<ExaminedRow>> examine_row(db::Statement& s, std::int64_t rowid,
                                                  const SearchRequest& request,
                                                  const std::vector<QueryTermPattern>& patterns,
                                                  const std::vector<ValueRange>& ranges,
                                                  const std::vector<CaseGroup>& case_groups) {
  using Dropped = std::optional<ExaminedRow>;
  // The one prepared statement serves every row of the batch, so it has to be reset before the
  // next rowid is bound.
  s.reset();
  if (auto b = s.bind(1, rowid); !b) return std::unexpected(b.error());
  // The display path is read only to check its type: the path comes from
  // path_raw, or the display path where that cannot serve.
  using OptText = std::optional<std::string>;
  auto row = s.next_row<std::int64_t, std::string, std::string, std::int64_t, std::string,
                        std::string, OptText, OptText, OptText, OptText, std::int64_t>();
  if (!row) return std::unexpected(row.error());
  if (!*row) return Dropped();
  auto& [file_id, display, file_name, page, source, body, context_col, chrome, tags, figure, kind] =
      **row;
  // Column 1 is the display path and column 11 path_raw, counted from 0 in the select list of
  // run_ranked_query, where ranked_column_texts fills columns 6 to 9. A change to that list has to
  // be followed here and in the row type above. The statement must still stand on the row.
  auto path = db::read_file_path_column(s, 1, 11);
  if (!path) return std::unexpected(path.error());

  SearchHit hit;
  const std::string context = remove_zwsp(context_col.value_or(""));
  const auto heading = cards::section_path_from_context(context);
  hit.section = heading.heading;
  hit.parent_section = heading.parent;
  hit.section_is_heading = heading.from_caption;
  // A stored kind outside 0 to 5 is shown as ordinary text.
  hit.kind = kind >= 0 && kind < 6 ? static_cast<cards::PageKind>(kind) : cards::PageKind::Text;

  std::vector<units::Quantity> matched;
  if (!ranges.empty()) {
    const auto quantities = units::scan_quantities(body);
    if (quantities.empty()) return Dropped();
    bool all_ranges = true;
    // Every range must be met, though by different quantities if need be; matched then collects
    // each quantity that meets at least one. With ranges of 10 to 20 V and above 5 A, a page
    // holding 12 V, 7 A and 90 V passes with the first two.
    for (const auto& r : ranges) {
      if (std::none_of(quantities.begin(), quantities.end(),
                       [&](const units::Quantity& q) { return quantity_satisfies(q, r); })) {
        all_ranges = false;
        break;
      }
    }
    if (!all_ranges) return Dropped();
    for (const auto& q : quantities) {
      if (std::any_of(ranges.begin(), ranges.end(), [&](const ValueRange& r) { return quantity_satisfies(q, r); })) {
        matched.push_back(q);
      }
    }
  }

  // Has to be computed before file_name is moved into the hit below.
  const std::string file_name_fts = to_fts_term(file_name);
  const auto view = [](const OptText& text) { return text ? std::string_view(*text) : ""; };
  const RowTexts texts{body, context, view(chrome), view(tags), view(figure), file_name_fts};
  BranchResult branch;
  // Case groups exist only for a case-sensitive request, so their presence selects the branch.
  if (!case_groups.empty()) {
    auto r = exact_case_branch(request, texts, case_groups);
    if (!r) return Dropped();
    branch = std::move(*r);
  } else {
    branch = normal_branch(request, texts, patterns, matched, hit);
  }

  hit.snippet = std::move(branch.snippet);
  hit.path = paths::make_path_key(*path);
  hit.is_ocr = source == "ocr";
  hit.page_num = static_cast<std::int32_t>(page);
  hit.file_id = file_id;
  hit.file_name = std::move(file_name);
  append_value_texts(body, matched, hit.value_texts);

  return ExaminedRow{std::move(hit), branch.collapse};
}

// What the examination of a row depends on besides the row.
std::string examination_inputs(const SearchRequest& request, const KindTags& tags,
                               const std::vector<QueryTermPattern>& patterns,
                               const std::vector<ValueRange>& ranges,
                               const std::vector<CaseGroup>& case_groups) {
  // With match case, whether a row stays depends on the mode (all groups or
  // any); otherwise the mode only shows in the patterns.
  std::string out = fmt::format("{}|{}|{}", tags.column_level, request.match_file_names,
                                request.case_sensitive ? static_cast<int>(request.mode) : -1);
  // The length before each text keeps the key unambiguous even when a text holds a separator:
  // "a|b" is written as "|3:a|b" and cannot be taken for two texts.
  auto add = [&out](std::string_view text) { fmt::format_to(std::back_inserter(out), "|{}:{}", text.size(), text); };
  for (const auto& p : patterns) {
    // Numbers go in by their bits, so two weights compare equal only when they are exactly the
    // same.
    fmt::format_to(std::back_inserter(out), "|p{}:{}:{}:{}", std::bit_cast<std::uint32_t>(p.weight),
                   p.in_sequence, p.exact, p.tokens.size());
    add(p.text);
    for (const auto& position : p.tokens) {
      fmt::format_to(std::back_inserter(out), "|{}", position.size());
      for (const auto& alt : position) {
        add(alt.text);
        out += alt.prefix ? '*' : '=';
      }
    }
  }
  for (const auto& r : ranges) {
    fmt::format_to(std::back_inserter(out), "|r{}:{}:{}:{}", static_cast<int>(r.kind),
                   std::bit_cast<std::uint64_t>(r.value), std::bit_cast<std::uint64_t>(r.upper),
                   static_cast<int>(r.quantity));
  }
  for (const auto& g : case_groups) {
    fmt::format_to(std::back_inserter(out), "|c{}", g.size());
    for (const auto& v : g) {
      fmt::format_to(std::back_inserter(out), "|{}{}", v.prefix ? '*' : '=', v.tokens.size());
      for (const auto& t : v.tokens) add(t);
    }
  }
  return out;
}

}  // namespace

// Composing comes first, so that a composed and a decomposed spelling reach the segmentation as
// the same text.
std::string to_fts_term(std::string_view text) {
  return db::segment_cjk_for_fts(nfc(text)).str();
}

// Only the last token of a variant can stand for longer words, so only its length counts. A last
// token of two characters may be a prefix in all-words mode but not in any-word mode, which asks
// for three. Closed phrases, CJK tokens and the other modes stay exact.
bool group_allows_prefix(const TermGroup& group, const std::vector<std::string>& variant,
                         MatchMode mode) {
  if (group.is_phrase && !group.open_phrase) return false;
  if (variant.empty() || is_cjk_text(variant.back())) return false;
  const std::size_t chars = text::char_count(variant.back());
  if (mode == MatchMode::AllWords) return chars >= 2;
  if (mode == MatchMode::AnyWord) return chars >= 3;
  return false;
}

// Gives one case group per term group, in the same order, so that the all-words test in
// exact_case_branch can compare its count with the number of groups.
std::vector<CaseGroup> build_case_groups(const SearchRequest& request,
                                         const std::vector<TermGroup>& groups) {
  std::vector<CaseGroup> out;
  if (!request.case_sensitive) return out;
  for (const auto& group : groups) {
    CaseGroup cg;
    for (const auto& v : group.variants) cg.push_back(CaseVariant{v, group_allows_prefix(group, v, request.mode)});
    out.push_back(std::move(cg));
  }
  return out;
}

// A variant has to lie within one column, as each is searched by itself. Tags and figure texts are
// not searched here.
bool case_group_matches(std::string_view body, std::string_view context, std::string_view chrome,
                        std::string_view file_name_fts, const SearchRequest& request,
                        const CaseGroup& group) {
  if (sequence_in(body, group) || sequence_in(context, group) || sequence_in(chrome, group)) return true;
  return request.match_file_names && sequence_in(file_name_fts, group);
}

// A quantity is an interval from lo to hi, and it is enough that some part of it meets the range:
// 4 to 6 satisfies both "below 5" and "above 5". Quantities of another kind never match.
bool quantity_satisfies(const units::Quantity& q, const ValueRange& r) {
  if (q.quantity != r.quantity) return false;
  // The relative part absorbs rounding from unit conversion; the tiny constant keeps the tolerance
  // above zero when the bound is 0.
  auto tol = [](double x) { return std::fabs(x) * 1e-9 + 1e-30; };
  const double v = r.value;
  switch (r.kind) {
    // Two intervals overlap when each begins before the other ends: for 10 to 20, a quantity of 18
    // to 25 passes since 18 <= 20 and 25 >= 10.
    case ValueRangeKind::Range: return q.lo <= r.upper + tol(r.upper) && q.hi >= v - tol(v);
    // The strict comparisons move the bound inwards and the inclusive ones outwards, so a value
    // equal to the bound but for rounding fails Below and Above and passes AtMost and AtLeast.
    case ValueRangeKind::Below: return q.lo < v - tol(v);
    case ValueRangeKind::AtMost: return q.lo <= v + tol(v);
    case ValueRangeKind::Above: return q.hi > v + tol(v);
    case ValueRangeKind::AtLeast: return q.hi >= v - tol(v);
  }
  return false;
}

// Parameters: ?1 is the match expression, ?2 the limit and ?3 the offset. At column level 1 the
// rank begins as bm25(pages_fts, 1.0, 0.6, 0.2, 1.0, 0.5); at level 0 it names no weights.
std::string build_ranked_sql(const KindTags& tags, const FilterSql& filter) {
  std::string rank = "bm25(pages_fts";
  for (const double w : column_weights(tags.column_level)) rank += ", " + sql_number(w);
  rank += ")";
  if (tags.column_level >= 1) {
    std::size_t n = 0;
    for (const auto& tag : tags.tags) {
      if (n++ == kMaxKindBoosts) break;
      std::string literal;  // canonical kind words; a quote would still be doubled
      for (char c : tag) {
        literal += c;
        if (c == '\'') literal += '\'';
      }
      // The factors multiply: a rank of -2.0 becomes -2.6 with one kind word found and -3.38 with
      // two, and the lower value sorts first.
      rank += fmt::format(" * CASE WHEN instr(pages_fts.tags, '{}') > 0 THEN {} ELSE 1.0 END",
                          literal, sql_number(kKindBoost));
    }
  }
  std::string listed_last;
  for (const cards::PageKind kind : kListedLastKinds) {
    if (!listed_last.empty()) listed_last += ", ";
    listed_last += std::to_string(static_cast<int>(kind));
  }
  // The limit applies inside, so the outer query reads the long texts only for the pages of the
  // batch. The rowid as last sort key makes the order total; without it, pages of equal rank could
  // repeat or go missing between two offsets.
  const std::string inner = fmt::format(
      "SELECT pages_fts.rowid AS rowid, {} AS rank, m.kind IN ({}) AS toc FROM pages_fts "
      "JOIN pages_meta m ON m.rowid = pages_fts.rowid{} WHERE pages_fts MATCH ?1{} "
      "ORDER BY toc ASC, rank ASC, pages_fts.rowid ASC LIMIT ?2 OFFSET ?3",
      rank, listed_last, filter.sql.empty() ? "" : " JOIN files f ON f.id = m.file_id", filter.sql);
  // The order is stated again because SQL does not promise that a join keeps the order of its
  // subquery.
  return fmt::format(
      "SELECT f.id, f.display_path, f.file_name, m.page_num, m.source, pages_fts.body, t.rank, {}, "
      "m.kind, f.path_raw FROM ({}) AS t JOIN pages_fts ON pages_fts.rowid = t.rowid "
      "JOIN pages_meta m ON m.rowid = t.rowid JOIN files f ON f.id = m.file_id "
      "ORDER BY t.toc ASC, t.rank ASC, t.rowid ASC",
      ranked_column_texts(tags.column_level), inner);
}

// Returns true when the batch was full or the hit list is settled, and false when the index gave
// fewer rows than asked for. The accumulator is to be passed on unchanged from one batch to the
// next, because its collapse entries hold positions in acc.hits.
db::DbResult<bool> run_ranked_query(db::Connection& conn, const SearchRequest& request,
                                    const KindTags& tags, std::string_view match,
                                    const std::vector<QueryTermPattern>& patterns,
                                    const std::vector<ValueRange>& ranges,
                                    const std::vector<CaseGroup>& case_groups, std::size_t batch,
                                    std::size_t offset, HitAccumulator& acc,
                                    ExaminedRows* examined) {
  if (examined != nullptr) {
    const std::string inputs = examination_inputs(request, tags, patterns, ranges, case_groups);
    // A memo made for other inputs is emptied. The state of the index is not among the inputs, so
    // the caller must keep a memo to one state of it.
    if (examined->inputs != inputs) {
      examined->rows.clear();
      examined->inputs = inputs;
    }
  }
  // The batch is read by several statements; outside a caller's transaction
  // they share one of their own, so that they all see one state of the index.
  ReadTransaction snapshot(conn);
  // A transaction cannot be begun inside another. Since snapshot is declared before the stream and
  // the row statement, it is also destroyed after both.
  if (conn.is_autocommit()) {
    if (auto r = snapshot.begin(); !r) return std::unexpected(r.error());
  }
  // The batch's pages in the order of the ranked statement (build_ranked_sql),
  // then each page's row as its outer query reads it.
  const std::size_t wanted =
      offset > std::numeric_limits<std::size_t>::max() - batch ? std::numeric_limits<std::size_t>::max()
                                                               : offset + batch;
  auto order = RankedPageStream::open(conn, tags, match, request.filters, batch == 0 ? 0 : wanted);
  if (!order) return std::unexpected(order.error());
  auto row_stmt = conn.prepare_cached(fmt::format(
      "SELECT f.id, f.display_path, f.file_name, m.page_num, m.source, pages_fts.body, {}, m.kind, "
      "f.path_raw FROM pages_meta m JOIN files f ON f.id = m.file_id "
      "JOIN pages_fts ON pages_fts.rowid = m.rowid WHERE m.rowid = ?1",
      ranked_column_texts(tags.column_level)));
  if (!row_stmt) return std::unexpected(row_stmt.error());
  // A limit of 0 is treated as 1.
  const std::size_t limit = std::max<std::size_t>(request.limit, 1);
  // Whether a later row could still replace a kept collapsed hit.
  const auto collapsed_waiting = [&] {
    // An entry holds the page number and the position of its hit; hits at or beyond the limit do
    // not keep the loop going.
    return std::any_of(acc.collapsed.begin(), acc.collapsed.end(),
                       [&](const auto& entry) { return entry.second.second < limit; });
  };
  std::size_t rows = 0;
  for (std::size_t index = 0;; ++index) {
    // Full list, and no later row can change it: the rest of the batch is
    // not ranked (and is taken as full).
    if (acc.hits.size() >= limit && !collapsed_waiting()) return true;
    auto next = order->next();
    if (!next) return std::unexpected(next.error());
    if (!*next) break;
    // The stream starts at the top of the order for each batch, so rows of earlier batches are
    // passed over here.
    if (index < offset) continue;
    const RankedPageRow& ranked = **next;
    // Full list: only a row that may replace a kept collapsed hit goes on;
    // the others are only counted, so only their file is read.
    if (!ranked.file_id) continue;
    // Counted before the examination, so that rows dropped by it do not make the batch look short:
    // 50 rows read for a batch of 50, with 10 dropped, still return true.
    ++rows;
    if (acc.hits.size() >= limit) {
      auto it = acc.collapsed.find(*ranked.file_id);
      if (it == acc.collapsed.end() || it->second.second >= limit) continue;
    }
    ExaminedRow row;
    auto memo = examined != nullptr ? examined->rows.find(ranked.rowid) : ExaminedRows::Map::iterator();
    if (examined != nullptr && memo != examined->rows.end()) {
      // An empty entry records that the row was examined and dropped.
      if (!memo->second) continue;
      // Copied, not moved, because a later call may need the entry again.
      row = *memo->second;
    } else {
      auto r = examine_row(*row_stmt, ranked.rowid, request, patterns, ranges, case_groups);
      if (!r) return std::unexpected(r.error());
      // Stored before the score is set and before the row is moved out; the score belongs to the
      // ranking of this call, not to the examination.
      if (examined != nullptr) examined->rows.emplace(ranked.rowid, *r);
      if (!*r) continue;
      row = std::move(**r);
    }
    SearchHit& hit = row.hit;
    // The rank is lower for better pages, so its sign is turned: -3.5 becomes a score of 3.5.
    hit.score = static_cast<float>(-ranked.rank);

    // This also holds for a full list, when the row's file has a collapsed hit that could be
    // replaced, so acc.hits can grow past the limit.
    if (!row.collapse) {
      acc.hits.push_back(std::move(hit));
      continue;
    }
    auto it = acc.collapsed.find(hit.file_id);
    if (it == acc.collapsed.end()) {
      // Remembers the position before the hit is appended, so it is the index the hit is about to
      // take.
      acc.collapsed.emplace(hit.file_id, std::make_pair(hit.page_num, acc.hits.size()));
      acc.hits.push_back(std::move(hit));
    } else if (it->second.first > hit.page_num) {
      it->second.first = hit.page_num;
      // The file's lowest page takes over the place of the first one found. With page 7 at
      // position 2, a later page 3 replaces it there with its own score and snippet, and a page 5
      // after that changes nothing.
      acc.hits[it->second.second] = std::move(hit);
    }
  }
  return rows >= batch;
}

}  // namespace marl_core::query
