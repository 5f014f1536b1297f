/*
 * Applies the settings page's switches and choices: each handler stores its value through
 * apply_settings, and those with something to show write the returned settings to the window, not
 * the value asked for. Handlers that affect search also move the search generation on and then
 * send a kTriggerOptions trigger, in that order, so that a search started by the trigger meets the
 * new state. The result limit and search profile live both in SearchState and in the stored
 * settings, so their handlers update the two together.
 */
#include "controller/settings_handlers.h"

#include <algorithm>
#include <limits>

#include "appdata/desktop_integration.h"
#include "appdata/user_files.h"
#include "controller/callbacks.h"
#include "controller/settings_apply.h"
#include "controller/support.h"
#include "controller/ui_post.h"
#include "embed/catalogue.h"
#include "indexer/pass_embed.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

namespace appdata = marl_core::appdata;
namespace embed = marl_core::embed;

namespace {

// Light and Dark at once. System: the desktop's answer when it is known;
// otherwise the look stays as it is while a pool thread asks (a hung portal
// or gsettings can take seconds), and the answer is shown if System is
// still the choice when it comes.
void show_theme(const ControllerHandle& h, ui::AppWindowApi& window, appdata::Theme theme) {
  // Written before any detection starts, because the posted answer below compares against
  // theme_choice to decide whether it still applies.
  window.write_theme_choice(static_cast<int>(theme));
  if (theme != appdata::Theme::System) {
    window.write_dark_mode(dark_mode_for(theme));
    return;
  }
  if (auto known = appdata::known_dark_app_theme()) {
    window.write_dark_mode(*known);
    return;
  }
  // The task holds its own copy of the handle, since this function returns before detection ends.
  h.runtime->spawn([h] {
    const bool dark = appdata::detect_dark_app_theme();
    post_on_ui(h, [dark](ui::AppWindowApi& w) {
      // If the user picks Light while detection runs, theme_choice no longer equals System and a
      // late "dark" answer is dropped instead of overriding that choice.
      if (w.theme_choice() == static_cast<int>(appdata::Theme::System)) w.write_dark_mode(dark);
    });
  });
}

// Index 0 and any value outside 1 and 2 fall to System, so an unexpected index still gives a valid
// theme.
appdata::Theme theme_for_index(int index) {
  switch (index) {
    case 1:
      return appdata::Theme::Light;
    case 2:
      return appdata::Theme::Dark;
    default:
      return appdata::Theme::System;
  }
}

// The cycle is System, Light, Dark and back to System. Dark leaves the switch and shares the final
// return.
appdata::Theme next_theme(appdata::Theme theme) {
  switch (theme) {
    case appdata::Theme::System:
      return appdata::Theme::Light;
    case appdata::Theme::Light:
      return appdata::Theme::Dark;
    case appdata::Theme::Dark:
      break;
  }
  return appdata::Theme::System;
}

// A bool setting stored as the switch asks.
appdata::AppSettings store_switch(const ControllerHandle& h, bool appdata::AppSettings::*field,
                                  bool on) {
  // The pointer to member lets one function serve every bool setting; the lambda changes that
  // field alone.
  return apply_settings(h, [field, on](appdata::AppSettings& s) { s.*field = on; });
}

}  // namespace

// For System this asks the desktop and may block for as long as that takes. show_theme calls it
// only for Light and Dark, which return at once.
bool dark_mode_for(appdata::Theme theme) {
  switch (theme) {
    case appdata::Theme::Light:
      return false;
    case appdata::Theme::Dark:
      return true;
    case appdata::Theme::System:
      break;
  }
  return appdata::detect_dark_app_theme();
}

// True only when search by meaning is on, a profile has been chosen and embedding_model_files
// finds that profile's files in the models folder. With the setting off it returns before asking
// the indexer or looking for files.
bool semantic_model_ready_for(const ControllerHandle& h, const appdata::AppSettings& settings) {
  if (!settings.semantic_enabled) return false;
  const embed::EmbeddingProfile profile = marl_core::indexer::chosen_embedding_profile(*h.indexer);
  return profile != embed::EmbeddingProfile::None &&
         embed::embedding_model_files(profile, appdata::models_dir(*h.dirs));
}

void on_toggle_ocr(const ControllerHandle& h, ui::AppWindowApi& window, bool on) {
  window.write_ocr_enabled(store_switch(h, &appdata::AppSettings::ocr_enabled, on).ocr_enabled);
}

void on_toggle_mascot(const ControllerHandle& h, ui::AppWindowApi& window, bool on) {
  window.write_show_mascot(store_switch(h, &appdata::AppSettings::show_mascot, on).show_mascot);
}

void on_toggle_page_preview(const ControllerHandle& h, ui::AppWindowApi& window, bool on) {
  window.write_preview_visible(
      store_switch(h, &appdata::AppSettings::preview_visible, on).preview_visible);
}

// No window property is written here, nor in the next two handlers, so the settings returned by
// store_switch are dropped.
void on_toggle_tips(const ControllerHandle& h, bool on) {
  store_switch(h, &appdata::AppSettings::show_tips, on);
}

void on_toggle_keep_in_tray(const ControllerHandle& h, bool on) {
  store_switch(h, &appdata::AppSettings::keep_in_tray, on);
}

void on_toggle_check_updates(const ControllerHandle& h, bool on) {
  store_switch(h, &appdata::AppSettings::check_updates, on);
}

void on_toggle_search_by_meaning(const ControllerHandle& h, ui::AppWindowApi& window, bool on) {
  const appdata::AppSettings stored = store_switch(h, &appdata::AppSettings::semantic_enabled, on);
  window.write_semantic_enabled(stored.semantic_enabled);
  // Works from the settings just stored, so switching off gives false here even when the model
  // files are present.
  window.write_semantic_model_ready(semantic_model_ready_for(h, stored));
  spawn_embedder_warm_up(h);
  h.search->with([&](SearchState& s) { bump_search_generation(h, s); });
  send_search_trigger(h, kTriggerOptions);
}

void on_set_theme(const ControllerHandle& h, ui::AppWindowApi& window, int index) {
  const appdata::Theme theme = theme_for_index(index);
  show_theme(h, window,
             apply_settings(h, [theme](appdata::AppSettings& s) { s.theme = theme; }).theme);
}

void on_cycle_theme(const ControllerHandle& h, ui::AppWindowApi& window) {
  // The stored theme moves on, whatever the window shows.
  show_theme(h, window, apply_settings(h, [](appdata::AppSettings& s) {
                       // The next theme is computed inside the apply_settings step from the value
                       // found there, so two quick clicks from Light reach System, by way of Dark.
                       s.theme = next_theme(s.theme);
                     }).theme);
}

void on_set_results_per_search(const ControllerHandle& h, int count) {
  // Clamping comes before the cast: 0 and -5 both become 1, whereas casting -5 directly would give
  // 4294967291. No upper bound is applied here.
  const std::uint32_t limit = static_cast<std::uint32_t>(std::max(count, 1));
  // The limit and the generation change within one call, so the new limit is not left paired with
  // the old generation between two separate updates.
  h.search->with([&](SearchState& s) {
    s.limit = limit;
    bump_search_generation(h, s);
  });
  apply_settings(h, [limit](appdata::AppSettings& s) { s.max_results = limit; });
  send_search_trigger(h, kTriggerOptions);
}

void on_set_search_profile(const ControllerHandle& h, int index) {
  // Only index 1 selects Articles; every other index, negative ones included, selects Datasheets.
  const appdata::SearchProfile profile =
      index == 1 ? appdata::SearchProfile::Articles : appdata::SearchProfile::Datasheets;
  h.search->with([&](SearchState& s) {
    s.search_profile = profile;
    bump_search_generation(h, s);
  });
  apply_settings(h, [profile](appdata::AppSettings& s) { s.search_profile = profile; });
  send_search_trigger(h, kTriggerOptions);
}

void install_settings_toggle_handlers(WindowCallbacks& cb, const ControllerHandle& h) {
  using Api = ui::AppWindowApi;
  // window_bound serves the handlers that take the window as a parameter, handle_only those that
  // take just the handle. A handler that gains or loses the window parameter must change its
  // wrapper here too.
  cb.install(&Api::toggle_ocr, window_bound(h, on_toggle_ocr));
  cb.install(&Api::toggle_mascot, window_bound(h, on_toggle_mascot));
  cb.install(&Api::toggle_page_preview, window_bound(h, on_toggle_page_preview));
  cb.install(&Api::toggle_tips, handle_only(h, on_toggle_tips));
  cb.install(&Api::toggle_keep_in_tray, handle_only(h, on_toggle_keep_in_tray));
  cb.install(&Api::toggle_check_updates, handle_only(h, on_toggle_check_updates));
  cb.install(&Api::toggle_search_by_meaning, window_bound(h, on_toggle_search_by_meaning));
  cb.install(&Api::set_theme, window_bound(h, on_set_theme));
  cb.install(&Api::cycle_theme, window_bound(h, on_cycle_theme));
  cb.install(&Api::set_results_per_search, handle_only(h, on_set_results_per_search));
  cb.install(&Api::set_search_profile, handle_only(h, on_set_search_profile));
}

}  // namespace marlpdf::controller
