#pragma once

// A start of the window that fails says why on standard error, which nobody
// reads when the program was started from the desktop's menu: the user would
// see nothing happen. When a display is there, the reason is also shown in a
// small dialog before the program exits.

#include <string>
#include <string_view>

namespace marlpdf::controller {

// The dialog's title, and its first line above the reason.
inline constexpr const char* kStartFailureTitle = "MarlPdf";
inline constexpr const char* kStartFailureText = "MarlPdf could not start.";

// How every failure of a second launch begins: the window runs, only this
// launch's hand-over failed, and the dialog must not say that MarlPdf could
// not start.
inline constexpr std::string_view kRunningInstanceLead = "MarlPdf is already running";

// The dialog's text for `reason`: "MarlPdf could not start." above it, or,
// for a second launch's failure (kRunningInstanceLead), the reason alone.
std::string start_failure_text(std::string_view reason);

// Shows `reason` in a dialog and returns once the user closed it. Does
// nothing without a display on screen (none configured, or Qt's offscreen
// or minimal platforms); a display that cannot be opened ends the process
// with exit status 1 and no further line. Creates the process's
// QApplication when none exists: call it on the main thread, after run_gui
// returned.
void show_start_failure(const std::string& reason);

}  // namespace marlpdf::controller
