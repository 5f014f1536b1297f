#include "controller/updates/notice_handlers.h"

#include <fmt/format.h>

#include "controller/core/toasts.h"
#include "controller/core/window_callbacks.h"
#include "controller/settings/settings_apply.h"
#include "ui/api/app_window_api.h"
#include "update/update_types.h"
#include "viewer/external_open.h"

namespace marlpdf::controller {

namespace {

// Opens `address` on the pool (xdg-open is watched until it has had its
// say); on failure shows the toast while the window exists.
void open_page(const ControllerHandle& h, const std::string& address) {
  h.runtime->spawn([h, address] {
    auto opened = marl_core::viewer::open_url_in_browser(address);
    if (!opened) post_toast(h, fmt::format("Could not open the browser: {}", opened.error().message));
  });
}

}  // namespace

std::string changelog_page_address() {
  return fmt::format("{}/changelog/#v{}", kMakerSite, marl_core::update::application_version);
}
std::string feedback_page_address() { return fmt::format("{}/feedback/", kMakerSite); }
std::string download_page_address() { return fmt::format("{}/download/", kMakerSite); }

void on_dismiss_notice(const ControllerHandle& h, const QString& kind) {
  if (kind != QLatin1String("reindex") && kind != QLatin1String("updated")) return;
  apply_settings(h, [](marl_core::appdata::AppSettings& s) {
    s.reindex_notice_version = kReindexNoticeVersion;
  });
}

void on_dismiss_ocr_notice(const ControllerHandle& h, ui::AppWindowApi& window) {
  const auto applied =
      apply_settings(h, [](marl_core::appdata::AppSettings& s) { s.ocr_notice_dismissed = true; });
  window.write_ocr_notice_dismissed(applied.ocr_notice_dismissed);
}

void open_changelog_page(const ControllerHandle& h, const QString& kind) {
  if (kind != QLatin1String("updated")) return;
  open_page(h, changelog_page_address());
}

void open_feedback_page(const ControllerHandle& h) {
  if (window_on_ui_thread(h) == nullptr) return;
  open_page(h, feedback_page_address());
}

// A failure here is shown like the other two links: the download page is
// where a failed update sends the user, and a silent failure would leave
// them with a button that does nothing.
void open_download_page(const ControllerHandle& h) { open_page(h, download_page_address()); }

void install_notice_handlers(WindowCallbacks& cb, const ControllerHandle& h,
                             UpdateInstallTarget install_target) {
  using Api = ui::AppWindowApi;
  cb.install(&Api::dismiss_notice, handle_only(h, on_dismiss_notice));
  cb.install(&Api::dismiss_ocr_notice, window_bound(h, on_dismiss_ocr_notice));
  cb.install(&Api::open_changelog_page, handle_only(h, open_changelog_page));
  cb.install(&Api::open_feedback_page, handle_only(h, open_feedback_page));
  cb.install(&Api::open_download_page, handle_only(h, open_download_page));
  cb.install(&Api::check_updates_now, handle_only(h, on_check_updates_now));
  cb.install(&Api::install_update, [h, installer = std::make_shared<UpdateInstaller>(
                                           std::move(install_target))] { installer->start(h); });
}

}  // namespace marlpdf::controller
