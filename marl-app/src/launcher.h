#pragma once

// The launcher thread of the GUI start: once per start, beside the UI, it
// writes the autostart entry and, once per executable location, the
// application-menu entry. It touches nothing shared but its marker file and
// never stops the application (failures are warnings under marlpdf::launcher).

#include <thread>

namespace marlpdf::launcher {

// Starts the thread; the returned jthread joins when it goes away. Does
// nothing on the thread when the application folders cannot be resolved.
std::jthread start_launcher_thread();

}  // namespace marlpdf::launcher
