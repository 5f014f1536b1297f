/*
 * Prepares search hits for a reranking model and applies its scores to them. Passages are cut from
 * the stored page text and returned beside the positions of their hits; the scores must come back
 * in that same order, with the hit list unchanged in between, since positions are plain indices
 * into it. Separately, hits that carry a chunk range but no highlight get candidate sentences from
 * that chunk. Stored text is CJK-segmented, so the separators are stripped before text is compared
 * or handed out.
 */
#include "query/rerank_passages.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "db/cjk_segment.h"
#include "query/files.h"
#include "query/parse.h"
#include "query/semantic.h"
#include "query/text_basics.h"
#include "text/page_text.h"
#include "text/unicode.h"
#include "text/word_windows.h"

namespace marl_core::query {

namespace {

using db::DbResult;

constexpr std::size_t kMaxLabels = 8;
constexpr std::size_t kMaxLabelBytes = 160;
constexpr std::size_t kMaxLandingHits = 5;
constexpr std::size_t kMaxLandingSentences = 12;

constexpr std::string_view kBodySql =
    "SELECT p.body FROM pages_fts p JOIN pages_meta m ON m.rowid = p.rowid "
    "WHERE m.file_id = ?1 AND m.page_num = ?2";
constexpr std::string_view kLandingSql =
    "SELECT p.body FROM pages_fts p JOIN pages_meta m ON m.rowid = p.rowid "
    "WHERE m.file_id = ?1 AND m.page_num = ?2 LIMIT 1";

// The prefix must be given in lower case. Bytes outside A to Z are compared exactly, so accented
// letters match in the listed case alone.
bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The space or full stop ending each entry keeps longer words out: "tablet" does not pass for
// "table ".
bool begins_with_label_word(std::string_view line) {
  static constexpr std::string_view kWords[] = {
      "figure ", "fig.",    "fig ", "table ", "tabela ", "figura ", "sec\xC3\xA7\xC3\xA3o ",
      "secao ",  "section "};
  for (std::string_view w : kWords) {
    if (starts_with_ascii_nocase(line, w)) return true;
  }
  return false;
}

// Counts without overlap and also inside longer words: "aa" occurs twice in "aaaa". An empty word
// must return early, because the search would find it at the same position forever.
std::size_t count_occurrences(std::string_view text, std::string_view word) {
  if (word.empty()) return 0;
  std::size_t n = 0;
  for (std::size_t pos = text.find(word); pos != std::string_view::npos;
       pos = text.find(word, pos + word.size())) {
    ++n;
  }
  return n;
}

// Builds one passage: file name, label lines, then the best window of the page. Labels come from
// the whole page, so headings outside the window still reach the passage. `words` must be in lower
// case, as the windows are lowered before counting. A page without windows is used whole.
std::string cut_passage(std::string_view page_text, const std::vector<std::string>& words,
                        std::string_view file_name) {
  const std::vector<std::string> labels = collect_label_lines(page_text);
  const auto windows = text::split_word_spans(page_text);
  std::string_view chosen = page_text;
  if (windows.size() == 1) {
    chosen = page_text.substr(windows[0].first, windows[0].second - windows[0].first);
  } else if (windows.size() > 1) {
    std::size_t best = 0;
    std::pair<std::size_t, std::size_t> best_score{0, 0};
    for (std::size_t w = 0; w < windows.size(); ++w) {
      const std::string_view slice =
          page_text.substr(windows[w].first, windows[w].second - windows[w].first);
      const std::string lower = text::to_lower(db::strip_cjk_separators(slice).view());
      // First counts the query words present, then all their occurrences. Pairs compare in that
      // order, so two words found once each (2, 2) beat one word found nine times (1, 9).
      std::pair<std::size_t, std::size_t> score{0, 0};
      for (const auto& word : words) {
        const std::size_t n = count_occurrences(lower, word);
        if (n > 0) ++score.first;
        score.second += n;
      }
      // The strict comparison keeps the earliest window on a tie, and also when no query word
      // occurs.
      if (w == 0 || score > best_score) {
        best = w;
        best_score = score;
      }
    }
    chosen = page_text.substr(windows[best].first, windows[best].second - windows[best].first);
  }
  std::string passage(file_name);
  passage.push_back('\n');
  for (const auto& label : labels) {
    passage.append(label);
    passage.push_back('\n');
  }
  passage.append(text::collapse_white_space(chosen));
  return db::strip_cjk_separators(passage).str();
}

}  // namespace

// Splits the query into runs of word characters and keeps those of two or more characters, so "x
// vs film" gives vs and film. Length is counted in characters, not bytes. Repeated words stay and
// weigh double in the window score.
std::vector<std::string> rerank_query_words(std::string_view query) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  std::size_t len = 0;
  while (pos < query.size()) {
    char32_t ch = text::decode_at(query, pos, len);
    if (!text::is_word_char(ch)) {
      pos += len;
      continue;
    }
    const std::size_t start = pos;
    std::size_t chars = 0;
    while (pos < query.size()) {
      ch = text::decode_at(query, pos, len);
      if (!text::is_word_char(ch)) break;
      ++chars;
      pos += len;
    }
    if (chars >= 2) out.push_back(text::to_lower(query.substr(start, pos - start)));
  }
  return out;
}

std::vector<std::string> collect_label_lines(std::string_view page_text) {
  std::vector<std::string> labels;
  std::size_t start = 0;
  // The last line sets `start` to one past the text size, which ends the loop even without a
  // closing line break.
  while (start <= page_text.size() && labels.size() < kMaxLabels) {
    auto end = page_text.find('\n', start);
    if (end == std::string_view::npos) end = page_text.size();
    std::string_view line = page_text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = text::trim(line);
    if (line.empty() || line.size() > kMaxLabelBytes) continue;
    // Leading asterisks are skipped for the test alone, so "**Figure 3**" is recognised and kept
    // with its markup.
    std::string_view rest = line;
    while (rest.starts_with('*')) rest.remove_prefix(1);
    rest = text::trim_start(rest);
    if (!begins_with_label_word(rest) && !line.starts_with('#')) continue;
    std::string label = text::collapse_white_space(line);
    // Compared after white space is collapsed, so repeats that differ in spacing are dropped and
    // do not use up one of the eight places.
    if (std::find(labels.begin(), labels.end(), label) != labels.end()) continue;
    labels.push_back(std::move(label));
  }
  return labels;
}

DbResult<RerankCandidates> collect_rerank_passages(db::Connection& conn, std::string_view query,
                                                   const std::vector<SearchHit>& hits,
                                                   std::size_t max_files, std::size_t max_hits) {
  RerankCandidates out;
  std::vector<std::size_t> picked;
  std::unordered_set<std::int64_t> files;
  // Once `max_files` files are taken, further hits from those files still count, while hits from
  // new files are passed over. With a limit of two, hits from files A, B, C, A give positions 0, 1
  // and 3.
  for (std::size_t i = 0; i < hits.size() && picked.size() < max_hits; ++i) {
    if (files.contains(hits[i].file_id)) {
      picked.push_back(i);
    } else if (files.size() < max_files) {
      files.insert(hits[i].file_id);
      picked.push_back(i);
    }
  }
  // Fewer than two hits cannot change order, so no page is read and the result stays empty.
  if (picked.size() < 2) return out;

  const std::vector<std::string> words = rerank_query_words(query);
  auto stmt = conn.prepare(kBodySql);
  if (!stmt) return std::unexpected(stmt.error());
  for (const std::size_t pos : picked) {
    const SearchHit& hit = hits[pos];
    stmt->reset();
    if (auto b = stmt->bind_all(hit.file_id, static_cast<std::int64_t>(hit.page_num)); !b) {
      return std::unexpected(b.error());
    }
    auto has = stmt->step();
    if (!has) return std::unexpected(has.error());
    // A page with no stored row falls back to the hit's snippet. The view into the statement's row
    // lasts until the next reset, so the passage is cut within this pass.
    const std::string_view source = *has ? stmt->text_view(0) : std::string_view(hit.snippet);
    const auto page_text = strip_highlight_marks(source);
    out.positions.push_back(pos);
    out.passages.push_back(cut_passage(page_text.view(), words, hit.file_name));
  }
  return out;
}

// Adds the weighted model score to each chosen hit and sorts those hits among themselves.
// Mismatched lengths, fewer than two positions or an index out of range leave the list untouched,
// as these checks come before any change.
void apply_rerank_order(std::vector<SearchHit>& hits, const std::vector<std::size_t>& positions,
                        const std::vector<float>& scores, float weight, bool literal_first) {
  if (scores.size() != positions.size() || positions.size() < 2) return;
  for (const std::size_t pos : positions) {
    if (pos >= hits.size()) return;
  }
  std::vector<SearchHit> copies;
  copies.reserve(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    SearchHit copy = hits[positions[i]];
    copy.score = copy.score + weight * scores[i];
    copies.push_back(std::move(copy));
  }
  // Scores compared in the floats' total order (NaN sorts at an end rather
  // than breaking the sort).
  const auto total_key = [](float f) {
    // Read as integers, negative floats sort backwards, so for them the shift yields a mask that
    // flips all bits but the sign. After that -1 ranks above -2; positive values keep their bits.
    std::int32_t bits;
    static_assert(sizeof bits == sizeof f);
    std::memcpy(&bits, &f, sizeof bits);
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
  };
  // Literal hits go ahead whatever their score if `literal_first` is set. Equal scores keep their
  // earlier order because the sort is stable.
  std::stable_sort(copies.begin(), copies.end(), [&](const SearchHit& a, const SearchHit& b) {
    if (literal_first && a.literal != b.literal) return a.literal;
    return total_key(a.score) > total_key(b.score);
  });
  // The sorted hits go back into the same slots: with positions 0, 1 and 3, the hit at 2 does not
  // move. The best lands in the first listed position, so positions should ascend.
  for (std::size_t i = 0; i < positions.size(); ++i) hits[positions[i]] = std::move(copies[i]);
}

// The limit of five counts hits that gave sentences, not hits looked at, so skipped ones make room
// for later ones. Each candidate keeps its index in `hits`.
DbResult<std::vector<LandingCandidates>> read_landing_page_text(
    db::Connection& conn, const std::vector<SearchHit>& hits) {
  std::vector<LandingCandidates> out;
  for (std::size_t i = 0; i < hits.size() && out.size() < kMaxLandingHits; ++i) {
    const SearchHit& hit = hits[i];
    if (!hit.chunk_range) continue;
    if (hit.snippet.find(kHighlightOpen) != std::string::npos) continue;
    auto stmt = conn.prepare_cached(kLandingSql);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind_all(hit.file_id, static_cast<std::int64_t>(hit.page_num)); !b) {
      return std::unexpected(b.error());
    }
    auto has = stmt->step();
    if (!has) return std::unexpected(has.error());
    if (!*has) continue;
    const std::string_view body = stmt->text_view(0);
    const auto [start, end] = *hit.chunk_range;
    // The range is in bytes of the stored body, so it is checked before markup is stripped. One
    // that runs past the end or splits a character skips the hit without failing the call.
    if (start > end || end > body.size() || !text::is_char_boundary(body, start) ||
        !text::is_char_boundary(body, end)) {
      continue;
    }
    const std::string chunk =
        text::strip_markup(strip_highlight_marks(body.substr(start, end - start)).view());
    LandingCandidates candidate{i, {}};
    for (std::string_view piece : split_sentences(chunk)) {
      std::string sentence = text::collapse_white_space(db::strip_cjk_separators(piece).view());
      // With white space collapsed, three spaces mean about four words, so a fragment like "See
      // Table 2" is left out.
      if (std::count(sentence.begin(), sentence.end(), ' ') < 3) continue;
      candidate.sentences.push_back(std::move(sentence));
      if (candidate.sentences.size() == kMaxLandingSentences) break;
    }
    if (!candidate.sentences.empty()) out.push_back(std::move(candidate));
  }
  return out;
}

}  // namespace marl_core::query
