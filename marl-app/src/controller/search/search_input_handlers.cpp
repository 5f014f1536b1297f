/*
 * Turns what the user types and picks around the search field into changes of the shared
 * SearchState, and starts searches by a trigger sent after the state's lock is released. Two paths
 * lead there. Submit, keyed chips, options and refine filters write the state themselves and raise
 * its generation under one lock. Example chips, value ranges and removed query words only compute
 * a new text and give it to run_search_input_update, and the window then reports it back through
 * the edit callback and, when it is to be searched, the submit and save-history callbacks.
 */
#include "controller/search/search_input_handlers.h"

#include <algorithm>
#include <ctime>

#include "controller/core/toasts.h"
#include "controller/search/clear_search.h"
#include "controller/search/completions.h"
#include "controller/search/date_windows.h"
#include "controller/search/query_chips.h"
#include "controller/search/search_history.h"
#include "controller/settings/settings_apply.h"
#include "query/chips.h"
#include "query/parse.h"
#include "text/page_text.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

namespace query = marl_core::query;
namespace appdata = marl_core::appdata;

namespace {

// The window counts text positions in UTF-16 units, the engine in bytes.
int utf16_offset(std::string_view utf8, std::size_t byte_offset) {
  // An offset past the end counts as the end, and it must fall between characters. In `pompé ""`
  // the caret between the quotes is byte 8, as é takes two bytes, but UTF-16 unit 7.
  const std::string_view prefix = utf8.substr(0, std::min(byte_offset, utf8.size()));
  return static_cast<int>(
      QString::fromUtf8(prefix.data(), static_cast<qsizetype>(prefix.size())).size());
}

// Drops tabs and other white space too, so that a caller can join the next word with exactly one
// space.
QString without_trailing_space(QString text) {
  while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
  return text;
}

// Stores an option, raises the generation, then (on the task pool, after
// every settings change asked for before it) the setting, then sends
// trigger 1.
void toggle_option(const ControllerHandle& h, bool SearchState::*field,
                   bool appdata::AppSettings::*setting, bool on) {
  // The state changes before the save is queued, so a search that starts in between already uses
  // the new option.
  h.search->with([&](SearchState& s) {
    s.*field = on;
    bump_search_generation(h, s);
  });
  // The settings wait behind the indexer's locks: never on the UI thread.
  // In order, so that on-then-off quickly stores off.
  h.settings_saves->post(*h.runtime, [h, setting, on] {
    // The setting is stored before the trigger goes out, so whoever reacts to the trigger finds
    // the file up to date.
    apply_settings(h, [setting, on](appdata::AppSettings& s) { s.*setting = on; });
    send_search_trigger(h, kTriggerOptions);
  });
}

}  // namespace

void on_query_edited(const ControllerHandle& h, const QString& text) {
  // The cut ends at a whole word, because half a word would be searched as a word of its own.
  const std::string utf8 =
      std::string(marl_core::text::first_chars_at_word(text.toStdString(), kMaxFieldQueryChars));
  h.search->with([&](SearchState& s) {
    // Must come before the assignment below, which would make both texts equal. It compares the
    // cut text, so an edit beyond the limit is no change and keeps the per-text state.
    if (s.query != utf8) {
      s.show_weaker_matches = false;
      s.dismissed_keys.clear();
      s.highlight_terms.clear();
      s.expanded_cards.clear();
    }
    s.query = utf8;
    bump_search_generation(h, s);
  });
  // Without a window the state above is still stored; only the display is skipped. Blank is judged
  // on the parsed query, so a text of spaces counts as blank.
  if (ui::AppWindowApi* window = window_on_ui_thread(h)) {
    window->query_chips()->set_rows(build_query_chip_model(utf8, {}));
    window->write_query_blank(query_is_blank(query::parse_query(utf8)));
  }
  suggest_completions_task(h, utf8);
}

void on_submit_query(const ControllerHandle& h, ui::AppWindowApi& window) {
  // The window's text wins over the stored query, which may be stale. Dismissed chips and expanded
  // cards stay, since only an edit to another text drops them.
  h.search->with([&](SearchState& s) {
    s.query = std::string(
        marl_core::text::first_chars_at_word(window.query_text().toStdString(), kMaxFieldQueryChars));
    bump_search_generation(h, s);
  });
  send_search_trigger(h, kTriggerSubmit);
}

void on_save_search_history(const ControllerHandle& h, ui::AppWindowApi&) {
  record_search_history_task(h);
}

void on_clear_search(const ControllerHandle& h, ui::AppWindowApi& window) {
  clear_search(h, window);
}

void on_apply_example_chip(const ControllerHandle&, ui::AppWindowApi& window, const QString& kind) {
  const std::string text = window.query_text().toStdString();
  const std::string key = kind.toStdString();
  // The edit's selection is in bytes of the new text, not the old one, so both ends are converted
  // against edit.text.
  const query::QueryEdit edit = query::apply_example_chip(text, key);
  window.run_search_input_update(
      QString::fromStdString(edit.text), utf16_offset(edit.text, edit.selection_start),
      utf16_offset(edit.text, edit.selection_end), key == "range" || key == "atmost");
}

void on_edit_value_filter(const ControllerHandle&, ui::AppWindowApi& window, const QString& min,
                          const QString& max, const QString& unit) {
  auto range =
      query::validate_value_filter(min.toStdString(), max.toStdString(), unit.toStdString());
  // Checked before anything is written, so a refused range leaves the query and the three fields
  // as typed.
  if (!range) {
    window.write_value_filter_error(QString::fromStdString(range.error().message));
    return;
  }
  // `pump` followed by two spaces and the range 3.3 to 5 V becomes `pump 3.3..5V`; an empty query
  // gets no leading space.
  QString text = without_trailing_space(window.query_text());
  if (!text.isEmpty()) text += QLatin1Char(' ');
  text += QString::fromStdString(*range);
  window.write_value_min_text(QString());
  window.write_value_max_text(QString());
  window.write_value_unit_text(QString());
  window.write_value_filter_error(QString());
  window.run_search_input_update(text, static_cast<int>(text.size()), static_cast<int>(text.size()),
                                 true);
}

void on_toggle_query_term(const ControllerHandle& h, ui::AppWindowApi& window, int index) {
  if (index < 0) return;
  const auto& rows = window.query_chips()->rows();
  // An index past the rows, or a row without a key, falls through to the chips of the query
  // itself.
  if (static_cast<std::size_t>(index) < rows.size() && !rows[index].key.isEmpty()) {
    const std::string key = rows[index].key.toStdString();
    h.search->with([&](SearchState& s) {
      // A key already dismissed is not added again, yet the generation still rises and the trigger
      // is still sent.
      if (std::find(s.dismissed_keys.begin(), s.dismissed_keys.end(), key) ==
          s.dismissed_keys.end())
        s.dismissed_keys.push_back(key);
      bump_search_generation(h, s);
    });
    send_search_trigger(h, kTriggerOptions);
    return;
  }
  const std::string text = window.query_text().toStdString();
  // The row index is used directly as an index into these chips. That holds only while the query's
  // own chips come first in the rows, in the order build_query_chips gives them.
  const auto chips = query::build_query_chips(query::parse_query(text));
  if (static_cast<std::size_t>(index) >= chips.size()) return;
  auto removed = query::remove_query_span(text, chips[index].start, chips[index].end);
  if (!removed) return;
  const QString updated = QString::fromStdString(*removed);
  window.run_search_input_update(updated, static_cast<int>(updated.size()),
                                 static_cast<int>(updated.size()), true);
}

void on_toggle_exact_words(const ControllerHandle& h, bool on) {
  toggle_option(h, &SearchState::exact_words, &appdata::AppSettings::exact_words, on);
}

void on_toggle_match_case(const ControllerHandle& h, bool on) {
  toggle_option(h, &SearchState::case_sensitive, &appdata::AppSettings::case_sensitive, on);
}

void on_toggle_include_file_names(const ControllerHandle& h, bool on) {
  toggle_option(h, &SearchState::match_file_names, &appdata::AppSettings::match_filename, on);
}

query::SearchFilters refine_filters(int modified, int created, int pages, int size,
                                    const QString& author, std::int64_t now) {
  // Choice 0 and any unknown choice set no bound. Bounds are inclusive and adjoin: 10 pages belong
  // to choice 1 and 11 to choice 2.
  query::SearchFilters f;
  f.modified_from = local_date_window_start(modified, static_cast<std::time_t>(now));
  f.created_from = local_date_window_start(created, static_cast<std::time_t>(now));
  switch (pages) {
    case 1:
      f.pages_min = 1;
      f.pages_max = 10;
      break;
    case 2:
      f.pages_min = 11;
      f.pages_max = 100;
      break;
    case 3:
      f.pages_min = 101;
      break;
    default:
      break;
  }
  // 1,048,576 is 1024 × 1024, so choice 1 means strictly less than that and choice 2 runs from it
  // up to and including ten times as much.
  switch (size) {
    case 1:
      f.size_max = 1'048'575;
      break;
    case 2:
      f.size_min = 1'048'576;
      f.size_max = 10'485'760;
      break;
    case 3:
      f.size_min = 10'485'761;
      break;
    default:
      break;
  }
  const QString trimmed = author.trimmed();
  if (!trimmed.isEmpty()) f.author = trimmed.toStdString();
  return f;
}

void on_apply_refine_filters(const ControllerHandle& h, ui::AppWindowApi& window) {
  const query::SearchFilters filters =
      refine_filters(window.modified_filter(), window.created_filter(), window.pages_filter(),
                     window.size_filter(), window.author_filter(), std::time(nullptr));
  const bool newest_first = window.sort_order() == 1;
  h.search->with([&](SearchState& s) {
    // Replaces the whole filter set, so a filter reset to choice 0 really goes away. The scope is
    // a separate field and stays.
    s.filters = filters;
    s.newest_first = newest_first;
    bump_search_generation(h, s);
  });
  send_search_trigger(h, kTriggerOptions);
}

void on_show_weaker_matches(const ControllerHandle& h) {
  // The generation stays, so a running search is not made stale. The flag lasts until
  // on_query_edited sees another text.
  h.search->with([](SearchState& s) { s.show_weaker_matches = true; });
  send_search_trigger(h, kTriggerRefresh);
}

}  // namespace marlpdf::controller
