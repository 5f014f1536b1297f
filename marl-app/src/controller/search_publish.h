#pragma once

// The hand-over of a search run to the window: the publish step on the
// search loop's thread, which stores the result with the search state and
// words the summary, and the closures it posts to the UI thread, which set
// the cards, chips and texts. Every step is guarded by the search
// generation, in the run and again on the UI thread, so a result overtaken
// by a newer query, option or filter change is dropped without a trace and
// "Refining…" is cleared only by the current generation.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "controller/handle.h"
#include "controller/search_scope.h"
#include "controller/state.h"
#include "query/smart.h"
#include "ui/api/row_models.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

// "{N} match(es) in {F} PDF(s)", "… · {folder}" in a folder scope, "{N}
// match(es) in {name}" in a PDF scope; then " · filtered" when a date, size,
// page-count or author filter is set (the scope's own filters do not
// count), " · newest first" and " · close spellings".
std::string result_summary(std::size_t matches, std::size_t files,
                           const std::optional<search_ux::SearchScope>& scope,
                           const marl_core::query::SearchFilters& filters, bool newest_first,
                           bool close_spellings);

// The hint shown when nothing was found, by the first rule that holds: an
// exclusion-only query; a scope; a value condition; the default.
std::string empty_result_hint(std::string_view query,
                              const std::optional<search_ux::SearchScope>& scope);

// "{} ms", whole milliseconds.
std::string result_timing(std::chrono::steady_clock::duration elapsed);

std::vector<ResultKey> result_keys(const std::vector<marl_core::query::SearchHit>& hits);

// What the publish step hands to the UI thread.
struct PublishedResult {
  std::uint64_t generation = 0;
  std::uint8_t level = 0;
  std::vector<ResultKey> keys;
  std::vector<marl_core::query::SearchHit> hits;  // the visible hits
  std::vector<std::string> chromes;               // parallel to hits
  std::string query;
  std::vector<std::string> highlight_terms;
  std::vector<marl_core::query::ExplanationChip> chips;
  std::string not_found;
  std::string summary;
  std::string timing;
  std::optional<std::string> hint;  // only when no hit is visible
  std::size_t weaker_count = 0;     // weaker hits hidden
  std::unordered_set<std::int64_t> collapsed_cards;
  std::unordered_set<std::int64_t> expanded_cards;
  std::unordered_map<std::int64_t, std::size_t> copy_counts;
  std::unordered_map<std::int64_t, marl_core::query::FileCitation> citations;
  bool case_sensitive = false;
  bool articles_profile = false;
};

// The run's one publish: unless the generation has moved on, stores the
// visible hits (weaker ones hidden unless shown), their page headers, the
// highlight terms, copy counts and citations with the search state, words
// the result, and posts show_search_results. Search loop thread; reads the
// page headers on the search connection.
void publish_search_results(const ControllerHandle& h, std::uint8_t level,
                            const marl_core::query::SearchRequest& request,
                            std::uint64_t generation, std::chrono::steady_clock::time_point start,
                            marl_core::query::SearchOutcome outcome);

// Posts clear_search_results / set_refining_indicator for `generation`.
// Any thread.
void post_clear_search_results(const ControllerHandle& h, std::uint64_t generation);
void post_refining_state(const ControllerHandle& h, std::uint64_t generation, bool on);

// UI thread. Unless the generation has moved on: refining off; the cards
// rebuilt, except on a quiet refresh whose keys equal those on screen; the
// chips, counts, texts and published_query_text; then the viewer: a submitted query opens its
// first hit, an option change keeps a page that is still a hit, a refresh
// keeps whatever is shown (an empty side opens the first hit in every case).
void show_search_results(const ControllerHandle& h, ui::AppWindowApi& window,
                         PublishedResult result);

// UI thread. Unless the generation has moved on: no cards, has_results
// false, empty summary and timing, refining off.
void clear_search_results(const ControllerHandle& h, ui::AppWindowApi& window,
                          std::uint64_t generation);

// UI thread. Unless the generation has moved on: refining := on.
void set_refining_indicator(const ControllerHandle& h, ui::AppWindowApi& window,
                            std::uint64_t generation, bool on);

// The cards of the hits stored with the search state (the card handlers'
// rebuild). Call with the `search` lock held.
std::vector<ui::CardRow> cards_of(const SearchState& state);

}  // namespace marlpdf::controller
