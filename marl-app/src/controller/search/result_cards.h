#pragma once

// The result list's model: one card per PDF, in the order of each file's
// first hit, each card with one row per hit of its file. Here are also the
// pieces a row is made of: the highlighted spans of a snippet, their styled
// text, and the word test of the highlighting.
//
// Pure apart from reading the home folder; runs on the UI thread (the
// publish closure and the card handlers rebuild the cards from the hits
// stored with the search).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "query/decorate.h"
#include "query/search_types.h"
#include "ui/api/row_models.h"

namespace marlpdf::controller {

// Colours of highlighted snippet runs in the dark and the light theme.
inline constexpr std::string_view kHighlightDark = "#ffd27a";
inline constexpr std::string_view kHighlightLight = "#8a5a00";

// Cards of the Articles profile list this many page rows until expanded.
inline constexpr std::size_t kArticlesListedRows = 3;

// A piece of a snippet and whether it is highlighted.
struct SnippetSpan {
  std::string text;
  bool highlighted = false;
  friend bool operator==(const SnippetSpan&, const SnippetSpan&) = default;
};

// The spans of a snippet, white space collapsed first. Highlighted runs are
// those between U+E000 and U+E001 when the snippet has any U+E000;
// otherwise each space-separated word that word_matches_query_term finds
// for one of `terms` (spaces are never highlighted).
std::vector<SnippetSpan> snippet_spans(std::string_view snippet,
                                       const std::vector<std::string>& terms, bool case_sensitive);

// The spans as Text.StyledText: `&`, `<` and `>` of the text as entities,
// highlighted runs as <b><font color="COLOUR">…</font></b>. Nothing of the
// page text ever becomes markup.
std::string format_highlight_markup(const std::vector<SnippetSpan>& spans, std::string_view colour);

// Whether some piece of `word` (runs of letters and digits) begins with
// `term`: byte for byte when case-sensitive, else both lower-cased. An
// empty term matches nothing. "volt" matches "(Voltage," but "tage" does not.
bool word_matches_query_term(std::string_view word, std::string_view term, bool case_sensitive);

// The kind badge of a hit: its figure's label, else its page kind; "" for
// none.
std::string_view hit_badge(const marl_core::query::SearchHit& hit);

// What the cards are built from: the search's stored hits and the facts
// published with them.
struct CardInputs {
  const std::vector<marl_core::query::SearchHit>& hits;
  // The running header and footer of each hit's page, parallel to `hits`
  // (missing entries count as "").
  const std::vector<std::string>& chromes;
  std::string_view query;
  // Further terms to highlight (the search's expansion texts).
  const std::vector<std::string>& extra_terms;
  const std::unordered_set<std::int64_t>& collapsed_cards;
  const std::unordered_map<std::int64_t, std::size_t>& copy_counts;
  const std::unordered_map<std::int64_t, marl_core::query::FileCitation>& citations;
  const std::unordered_set<std::int64_t>& expanded_cards;
  bool case_sensitive = false;
  bool articles_profile = false;
};

std::vector<ui::CardRow> build_result_cards(const CardInputs& in);

}  // namespace marlpdf::controller
