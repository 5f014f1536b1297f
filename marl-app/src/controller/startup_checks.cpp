/*
 * Moves start-up state into the window in separate passes: settings and user files first, index
 * figures and notices later. The index is read into a plain StartupIndexReads value beforehand, so
 * run_startup_checks takes its figures as an argument and issues no query of its own. There, the
 * notice flags are worked out before the running version is stored, because storing it overwrites
 * the value they compare against. At most one notice is raised per run, and the loaded flag is
 * written after everything else.
 */
#include "controller/startup_checks.h"

#include <fmt/format.h>

#include <QUrl>
#include <algorithm>
#include <limits>

#include "appdata/candidate_folders.h"
#include "appdata/desktop_integration.h"
#include "appdata/user_files.h"
#include "controller/core/ui_paths.h"
#include "controller/indexing/index_counts.h"
#include "controller/onboarding/onboarding.h"
#include "controller/settings/folders.h"
#include "controller/settings/settings_apply.h"
#include "controller/settings/settings_handlers.h"
#include "controller/updates/notice_handlers.h"
#include "db/file_rows.h"
#include "indexer/indexer.h"
#include "ui/api/app_window_api.h"
#include "update/update_check.h"
#include "update/update_install.h"
#include "update/update_types.h"
#include "worker/child_process.h"

namespace marlpdf::controller {

namespace appdata = marl_core::appdata;
namespace db = marl_core::db;
namespace update = marl_core::update;

namespace {

// Used by both notices: as the second paragraph after an update, or as the whole body when only
// the rescan is announced.
constexpr const char* kRescanParagraph =
    "MarlPdf is rescanning your PDFs in the background to improve search results. You can keep "
    "searching while it works.";

// Saturates instead of wrapping: with a 32-bit int, 3,000,000,000 becomes 2,147,483,647 and not a
// negative number.
int to_int(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// The length is passed along because a string_view need not end in a null byte.
QString text(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

std::string quick_lookup_command_for(const std::optional<std::filesystem::path>& exe) {
  if (!exe) return "marlpdf --query-clipboard";
  // Inside double quotes a shell still reads ", \, ` and $: escape them,
  // so that any path gives a command that starts this program.
  std::string quoted = "\"";
  // Spaces need only the surrounding quotes. For example, /opt/my $dir/marlpdf gives "/opt/my
  // \$dir/marlpdf" --query-clipboard.
  for (char c : exe->native()) {
    if (c == '"' || c == '\\' || c == '`' || c == '$') quoted += '\\';
    quoted += c;
  }
  quoted += "\" --query-clipboard";
  return quoted;
}

StartupIndexReads read_startup_index(marl_core::indexer::IndexDbWriter& index_db) {
  StartupIndexReads reads;
  // The two reads fail independently: without counts, the default-constructed ones stay and the
  // stale count is still tried. An empty stale count later suppresses the rescan notice.
  index_db.with([&](db::Connection& conn) {
    if (auto read = db::read_index_counts(conn)) reads.counts = *read;
    if (auto read = db::count_outdated_extractions(conn)) reads.stale = *read;
  });
  return reads;
}

void show_start_settings(ui::AppWindowApi& w, const appdata::AppDirs& dirs,
                         const appdata::AppSettings& settings) {
  w.write_match_file_names(settings.match_filename);
  w.write_case_sensitive(settings.case_sensitive);
  w.write_exact_words(settings.exact_words);
  w.write_max_results(to_int(settings.max_results));
  w.write_preview_visible(settings.preview_visible);
  w.write_ocr_enabled(settings.ocr_enabled);
  // The window gets the enumerator's number, so renumbering the theme enum changes what it
  // receives; the search profile below is passed the same way.
  w.write_theme_choice(static_cast<int>(settings.theme));
  w.write_show_mascot(settings.show_mascot);
  w.write_show_tips(settings.show_tips);
  w.write_quick_lookup_modifier(QStringLiteral("Ctrl"));

  // If the executable's path can't be found, the command falls back to the bare program name,
  // which the shell must then find itself.
  auto exe = marl_core::worker::current_executable_path();
  w.write_quick_lookup_command(
      QString::fromStdString(quick_lookup_command_for(exe ? std::optional(*exe) : std::nullopt)));
  w.write_quick_lookup_help(QStringLiteral(
      "Make a desktop shortcut to MarlPdf, add --query-clipboard to its target, and give it a "
      "shortcut key."));
  w.write_ocr_notice_dismissed(settings.ocr_notice_dismissed);

  std::vector<QString> recent;
  for (const auto& pattern : appdata::load_search_history(dirs).patterns)
    recent.push_back(QString::fromStdString(pattern));
  w.recent_searches()->set_rows(std::move(recent));
  w.indexed_folder_rows()->set_rows(folder_rows(settings.roots));
  w.skipped_folder_rows()->set_rows(folder_rows(settings.exclude_roots));

  w.write_semantic_search_available(true);
  w.write_semantic_enabled(settings.semantic_enabled);
  w.write_search_profile(static_cast<int>(settings.search_profile));
  w.write_keep_in_tray(settings.keep_in_tray);
  w.write_check_updates(settings.check_updates);
  w.write_app_version(text(update::application_version));
  // Inverted on purpose: finding no install directory is what makes a download necessary.
  w.write_update_needs_download(!update::find_install_dir().has_value());
  // The notes about update checks name the host alone (no scheme, no port).
  w.write_update_host_name(
      QUrl(QString::fromStdString(update::default_update_endpoint().host)).host());

  std::vector<ui::CandidateFolder> candidates;
  for (const auto& entry : appdata::list_candidate_folders())
    candidates.push_back(candidate_folder_row(entry.label, entry.path, entry.selected));
  // The candidate rows go in before the flag that shows the first-run card is written.
  w.candidate_folder_rows()->set_rows(std::move(candidates));
  w.write_onboarding_visible(!settings.first_run_completed);
}

void show_start_theme(ui::AppWindowApi& w, const appdata::AppSettings& settings) {
  w.write_dark_mode(dark_mode_for(settings.theme));
}

void run_startup_checks(ui::AppWindowApi& w, const ControllerHandle& h,
                        const StartupIndexReads& reads, const appdata::AppSettings& settings) {
  w.write_semantic_model_ready(semantic_model_ready_for(h, settings));

  show_index_counts(w, reads.counts);
  const std::optional<std::int64_t>& stale = reads.stale;

  // All three conditions must hold. A missing count or a count of 0 gives no notice, and neither
  // does a stored notice version that has already reached kReindexNoticeVersion.
  const bool show_reindex =
      stale && *stale != 0 && settings.reindex_notice_version < kReindexNoticeVersion;

  // Any other text, newer or older, counts as a change.
  const bool changed = settings.last_version != update::application_version;
  // Stored even while the first run is unfinished. Otherwise a new user who completes it would be
  // told of an update at the next start, although the version had not changed.
  if (changed) {
    apply_settings(h, [](appdata::AppSettings& s) {
      s.last_version = std::string(update::application_version);
    });
  }

  // The update notice takes precedence, since both share the same window properties; a rescan that
  // is also due is appended to its body after a blank line.
  if (changed && settings.first_run_completed) {
    std::string body = "See what changed in this version.";
    if (show_reindex) body = fmt::format("{}\n\n{}", body, kRescanParagraph);
    w.write_notice_kind(QStringLiteral("updated"));
    w.write_notice_title(
        QString::fromStdString(fmt::format("Updated to MarlPdf {}", update::application_version)));
    w.write_notice_body(QString::fromStdString(body));
    w.write_notice_close_label(QStringLiteral("Close"));
    w.write_notice_link_label(QStringLiteral("What\u2019s new"));
    w.write_notice_visible(true);
  } else if (show_reindex) {
    // Reached with an unchanged version, or with a changed one whose first run is not completed
    // yet.
    w.write_notice_kind(QStringLiteral("reindex"));
    w.write_notice_title(QStringLiteral("Updating your library"));
    w.write_notice_body(QString::fromUtf8(kRescanParagraph));
    w.write_notice_visible(true);
  }

  w.write_settings_loaded(true);
}

}  // namespace marlpdf::controller
