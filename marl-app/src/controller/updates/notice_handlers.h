#pragma once

// The handlers that retire the two one-time notices (the start-up notice
// and the OCR consent notice) and the links to the maker's web pages.
// UI thread.

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "controller/core/handle.h"
#include "controller/updates/update_handlers.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

class WindowCallbacks;

// Extractions older than this version are redone in the background; the
// notice about it is offered while reindex_notice_version is below it, and
// closing the start-up notice stores it.
inline constexpr std::int64_t kReindexNoticeVersion = 3;

// The maker's web site and its three pages (build constants, not settings).
inline constexpr std::string_view kMakerSite = "https://marlpdf.app";
std::string changelog_page_address();  // with the running version's fragment
std::string feedback_page_address();
std::string download_page_address();

// The start-up notice closed: for "reindex" and "updated" (the one edit
// serves both, so "What’s new" also retires a pending library notice)
// stores reindex_notice_version := 3 through apply_settings, blocking until
// settings.json is written; any other kind changes nothing.
void on_dismiss_notice(const ControllerHandle& h, const QString& kind);

// "Don't show this again" confirmed: stores ocr_notice_dismissed := true
// through apply_settings and copies the stored value to the window.
void on_dismiss_ocr_notice(const ControllerHandle& h, ui::AppWindowApi& window);

// The list of changes, for kind "updated" only; the feedback page; the
// download page. Each opens its address in the browser; a browser that
// cannot be started shows "Could not open the browser: {}" while the window
// is there (the page is asked for either way).
void open_changelog_page(const ControllerHandle& h, const QString& kind);
void open_feedback_page(const ControllerHandle& h);
void open_download_page(const ControllerHandle& h);

// Installs the handlers of the notices, the maker's pages and the update
// buttons (installing the update from `install_target`). UI thread.
void install_notice_handlers(WindowCallbacks& callbacks, const ControllerHandle& h,
                             UpdateInstallTarget install_target = {});

}  // namespace marlpdf::controller
