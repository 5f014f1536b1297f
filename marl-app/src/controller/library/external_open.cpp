#include "controller/library/external_open.h"

#include <fmt/format.h>

#include <system_error>
#include <thread>

#include "controller/core/toasts.h"
#include "controller/core/ui_post.h"
#include "controller/library/library.h"
#include "viewer/external_open.h"

namespace marlpdf::controller {

void open_externally_or_reveal(const ControllerHandle& h, ui::AppWindowApi& /*window*/,
                               const std::filesystem::path& path, std::uint32_t page, bool reveal) {
  if (reveal) {
    // The thread keeps only what it posts through.
    try {
      std::thread([path, ref = window_ref(h)] {
        marl_core::viewer::reveal_in_folder_thread(
            path, [&ref](std::string message) { post_toast(ref, std::move(message)); });
      }).detach();
    } catch (const std::system_error&) {
      // No thread, no reveal; the application goes on.
    }
    return;
  }
  // Off the UI thread: xdg-open is watched until it has had its say.
  h.runtime->spawn([h, path, page] {
    if (auto opened = marl_core::viewer::open_in_pdf_viewer(path, page == 0 ? 1 : page); !opened) {
      post_toast(h, fmt::format("Could not open PDF: {}", opened.error().message));
      return;
    }
    post_on_ui(h, [h, path](ui::AppWindowApi& window) {
      library::update_library_entry(h, window, path);
    });
  });
}

}  // namespace marlpdf::controller
