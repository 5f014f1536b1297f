/*
 * Takes a finished search to the window in two steps. publish_search_results filters the hits,
 * stores them in the shared SearchState and posts a PublishedResult; show_search_results then
 * writes that to the window on the UI thread and decides whether the viewer changes page. The
 * generation is checked before storing and again before showing, so a run overtaken in between
 * does not reach the window. Clearing and the refining indicator are guarded by generation too,
 * and cards_of builds cards from the stored state without a new search.
 */
#include "controller/search/search_publish.h"

#include <fmt/format.h>

#include <unordered_set>
#include <variant>

#include "appdata/settings.h"
#include "controller/core/toasts.h"
#include "controller/core/ui_paths.h"
#include "controller/core/ui_post.h"
#include "controller/library/file_open.h"
#include "controller/search/query_chips.h"
#include "controller/search/result_cards.h"
#include "controller/viewer/viewer_open.h"
#include "mem/process_memory.h"
#include "query/page_chrome.h"
#include "query/parse.h"
#include "runtime/logging.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

namespace query = marl_core::query;

namespace {

QString qstr(const std::string& s) { return QString::fromStdString(s); }

// The file and folder filters are left out on purpose: they come from the scope, which the summary
// names already, so they must not add "filtered".
bool has_file_filter(const query::SearchFilters& f) {
  return f.modified_from || f.created_from || f.size_min || f.size_max || f.author || f.pages_min ||
         f.pages_max;
}

}  // namespace

std::string result_summary(std::size_t matches, std::size_t files,
                           const std::optional<search_ux::SearchScope>& scope,
                           const query::SearchFilters& filters, bool newest_first,
                           bool close_spellings) {
  // Only exactly 1 is singular, so an empty result reads "0 matches in 0 PDFs".
  const char* noun = matches == 1 ? "match" : "matches";
  const char* file_noun = files == 1 ? "PDF" : "PDFs";
  std::string line;
  if (!scope) {
    line = fmt::format("{} {} in {} {}", matches, noun, files, file_noun);
  } else if (const auto* pdf = std::get_if<search_ux::PdfScope>(&*scope)) {
    line = fmt::format("{} {} in {}", matches, noun, shown_name_utf8(pdf->name));
  } else {
    line = fmt::format("{} {} in {} {} \u00B7 {}", matches, noun, files, file_noun,
                       shown_name_utf8(std::get<search_ux::FolderScope>(*scope).name));
  }
  if (has_file_filter(filters)) line += " \u00B7 filtered";
  if (newest_first) line += " \u00B7 newest first";
  if (close_spellings) line += " \u00B7 close spellings";
  return line;
}

// The order of the checks decides the hint. A query of exclusions alone, such as "-obsolete",
// comes first because a wider scope would not help it. The scope comes before the range, so
// "3.3..5V" inside a folder suggests searching everywhere, and only without a scope suggests
// widening the range.
std::string empty_result_hint(std::string_view text,
                              const std::optional<search_ux::SearchScope>& scope) {
  const query::ParsedQuery parsed = query::parse_query(text);
  if (parsed.terms.empty() && parsed.phrases.empty() && parsed.ranges.empty() &&
      !parsed.exclusions.empty())
    return "A minus sign only leaves pages out. Add a word to look for.";
  if (scope) {
    const std::string& name = std::holds_alternative<search_ux::PdfScope>(*scope)
                                  ? std::get<search_ux::PdfScope>(*scope).name
                                  : std::get<search_ux::FolderScope>(*scope).name;
    return fmt::format("Nothing in {}. Search everywhere to look in all your PDFs.",
                       shown_name_utf8(name));
  }
  if (!parsed.ranges.empty())
    return "No page lists a value in that range. Widen it, add a word to narrow the search, or "
           "remove the range.";
  return "Try fewer or different words, or include file names.";
}

// The cast cuts off and does not round: 12,999 microseconds give "12 ms", and anything under a
// millisecond gives "0 ms".
std::string result_timing(std::chrono::steady_clock::duration elapsed) {
  return fmt::format("{} ms",
                     std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// The keys are compared as a list, so the same hits in another order count as a change, as does a
// new snippet or OCR flag on one hit. Chips and highlight terms are not part of them.
std::vector<ResultKey> result_keys(const std::vector<query::SearchHit>& hits) {
  std::vector<ResultKey> keys;
  keys.reserve(hits.size());
  for (const auto& hit : hits)
    keys.push_back(
        ResultKey{hit.path.path.native(), hit.file_id, hit.page_num, hit.is_ocr, hit.snippet});
  return keys;
}

void publish_search_results(const ControllerHandle& h, std::uint8_t level,
                            const query::SearchRequest& request, std::uint64_t generation,
                            std::chrono::steady_clock::time_point start,
                            query::SearchOutcome outcome) {
  // The page headers are read before the state is locked: the two locks are
  // never held together. A failed read only leaves the headers empty.
  std::vector<std::string> all_chromes =
      h.search_db->with([&](marl_core::db::Connection& conn) -> std::vector<std::string> {
        auto read = query::read_page_chromes(conn, outcome.hits);
        if (read) return std::move(*read);
        marl_core::runtime::logger_for("marlpdf::controller")
            ->warn("page headers not read: {}", read.error().message);
        return {};
      });
  // Pads with empty strings after a failed read, so that indexing by hit below stays in range.
  all_chromes.resize(outcome.hits.size());

  PublishedResult r;
  std::optional<search_ux::SearchScope> scope;
  bool newest_first = false;
  // Check, filter and store happen under one lock, so a new generation cannot slip in between
  // them.
  const bool current = h.search->with([&](SearchState& s) {
    if (s.generation != generation) return false;
    for (std::size_t i = 0; i < outcome.hits.size(); ++i) {
      // Hits and headers are skipped or added together, which keeps the two lists parallel. Of 7
      // hits with 2 weak ones, 5 are kept and weaker_count becomes 2.
      if (!s.show_weaker_matches && outcome.hits[i].weak) {
        ++r.weaker_count;
        continue;
      }
      r.hits.push_back(outcome.hits[i]);
      r.chromes.push_back(std::move(all_chromes[i]));
    }
    // The state gets copies, because r and the rest of outcome are moved into the posted closure
    // later.
    s.hits = r.hits;
    s.hit_chromes = r.chromes;
    s.copy_counts = outcome.copy_counts;
    s.highlight_terms = outcome.expansion_texts;
    s.citations = outcome.citations;
    r.collapsed_cards = s.collapsed_cards;
    r.expanded_cards = s.expanded_cards;
    r.query = s.query;
    scope = s.scope;
    r.case_sensitive = s.case_sensitive;
    newest_first = s.newest_first;
    r.articles_profile = s.search_profile == marl_core::appdata::SearchProfile::Articles;
    return true;
  });
  if (!current) return;

  r.generation = generation;
  r.level = level;
  r.keys = result_keys(r.hits);
  r.not_found = fmt::format("{}", fmt::join(outcome.missing_terms, ", "));
  // Several hits in one file count as one PDF, so the distinct file ids are counted, after the
  // weaker hits are gone.
  std::unordered_set<std::int64_t> files;
  for (const auto& hit : r.hits) files.insert(hit.file_id);
  r.summary = result_summary(r.hits.size(), files.size(), scope, request.filters, newest_first,
                             outcome.used_expansion);
  if (r.hits.empty()) r.hint = empty_result_hint(r.query, scope);
  r.timing = result_timing(std::chrono::steady_clock::now() - start);
  r.highlight_terms = std::move(outcome.expansion_texts);
  r.chips = std::move(outcome.chips);
  r.copy_counts = std::move(outcome.copy_counts);
  r.citations = std::move(outcome.citations);

  // The closure is mutable so that r can be moved out of it; in a const closure the same std::move
  // would copy.
  post_on_ui(h, [h, r = std::move(r)](ui::AppWindowApi& window) mutable {
    show_search_results(h, window, std::move(r));
  });
}

void show_search_results(const ControllerHandle& h, ui::AppWindowApi& window, PublishedResult r) {
  bool rebuild = true;
  // Checked again because the user may have typed on while the closure was waiting for the UI
  // thread.
  const bool current = h.search->with([&](SearchState& s) {
    if (s.generation != r.generation) return false;
    // Only a level 0 refresh with equal keys keeps the cards. Other levels build them even then,
    // since inputs outside the keys, such as case sensitivity, may differ.
    if (r.level == 0 && r.keys == s.result_keys)
      rebuild = false;
    else
      s.result_keys = r.keys;
    return true;
  });
  if (!current) return;

  window.write_refining(false);
  // Comes before the page comparison below, so that a side still waiting for its file's id can
  // take it from these hits. It runs even when the cards are kept.
  give_viewer_file_ids_from_hits(h, r.hits);
  if (rebuild) {
    window.result_cards()->set_rows(build_result_cards(
        CardInputs{r.hits, r.chromes, r.query, r.highlight_terms, r.collapsed_cards, r.copy_counts,
                   r.citations, r.expanded_cards, r.case_sensitive, r.articles_profile}));
  }
  window.query_chips()->set_rows(build_query_chip_model(r.query, r.chips));
  window.write_has_results(!r.hits.empty());
  window.write_published_query_text(qstr(r.query));
  window.write_weaker_hidden_count(static_cast<int>(r.weaker_count));
  window.write_words_not_found(qstr(r.not_found));
  window.write_result_summary(qstr(r.summary));
  window.write_result_timing(qstr(r.timing));
  // With hits there is no hint, and the previous text stays in the window.
  if (r.hint) window.write_empty_result_hint(qstr(*r.hint));
  marl_core::mem::log_memory_checkpoint("results published");

  // An empty result leaves the viewer on its page.
  if (r.hits.empty()) return;
  const int side = active_viewer_side(window);
  const auto shown = take_viewer_side_page(h, side);
  // An empty side opens the first hit at any level, and level 2 does so always. Level 0 never
  // replaces a shown page; level 1 replaces it only if no hit is on that page.
  bool open_first = !shown || r.level == 2;
  if (shown && r.level == 1) {
    open_first = true;
    for (const auto& hit : r.hits)
      if (same_page_ref(page_ref_of(hit), page_ref_of(*shown))) open_first = false;
  }
  if (open_first) open_result_in_viewer(h, window, r.hits.front());
}

// Leaves the query chips, the hint and the published query text as they are.
void clear_search_results(const ControllerHandle& h, ui::AppWindowApi& window,
                          std::uint64_t generation) {
  if (is_search_superseded(h, generation)) return;
  window.result_cards()->set_rows({});
  window.write_has_results(false);
  window.write_result_summary(QString());
  window.write_result_timing(QString());
  window.write_refining(false);
}

// The check covers switching off as well, so an older run that ends late cannot hide the indicator
// of a newer one.
void set_refining_indicator(const ControllerHandle& h, ui::AppWindowApi& window,
                            std::uint64_t generation, bool on) {
  if (is_search_superseded(h, generation)) return;
  window.write_refining(on);
}

// The generation travels with the closure and is compared when it runs, not when it is posted.
void post_clear_search_results(const ControllerHandle& h, std::uint64_t generation) {
  post_on_ui(h, [h, generation](ui::AppWindowApi& window) {
    clear_search_results(h, window, generation);
  });
}

void post_refining_state(const ControllerHandle& h, std::uint64_t generation, bool on) {
  post_on_ui(h, [h, generation, on](ui::AppWindowApi& window) {
    set_refining_indicator(h, window, generation, on);
  });
}

// Takes no lock itself, so the caller needs to hold the state's lock or pass a copy. The inputs
// match those in show_search_results position by position; a change to one list belongs in the
// other too, or cards built from the state would differ from the published ones.
std::vector<ui::CardRow> cards_of(const SearchState& s) {
  return build_result_cards(
      CardInputs{s.hits, s.hit_chromes, s.query, s.highlight_terms, s.collapsed_cards,
                 s.copy_counts, s.citations, s.expanded_cards, s.case_sensitive,
                 s.search_profile == marl_core::appdata::SearchProfile::Articles});
}

}  // namespace marlpdf::controller
