#pragma once

// A viewer side's selection: the hit test and the live highlight while a
// text drag runs, recording a finished drag and resolving it against the
// page's words, clearing it, the five copy kinds, searching for it, and
// copying a given text.
//
// Handlers run on the UI thread (hit_test_selection and on_copy_text hold
// only the handle). The words are read and a selection resolved (words
// between points, line boxes, the words an area holds, table detection) on
// the controller's pool; the UI thread only checks that the result still
// belongs to the side's selection and page, and applies it.

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "controller/core/handle.h"

namespace marlpdf::controller {
class WindowCallbacks;
}

namespace marlpdf::controller::stage {

// Whether (x, y) lies on a word of the side's shown page, each box grown by
// a quarter of its height on every side; false while the words are not
// read yet. Any thread; never waits for a task.
bool hit_test_selection(const ControllerHandle& h, int side, float x, float y);

// One rectangle per text line of the words from the press point to the
// current point, from the words already read.
void on_drag_text_selection(const ControllerHandle& h, ui::AppWindowApi& window, int side, float x0,
                            float y0, float x1, float y1);

// Records the drag (normalised, clamped to the page) as the side's
// selection, shows "Reading text…" and starts its resolution. Corners that
// are all NaN record nothing.
void on_selection_made(const ControllerHandle& h, ui::AppWindowApi& window, int side, float x0,
                       float y0, float x1, float y1, bool area);

// Drops the side's selection (a resolution on its way is then ignored).
void clear_side_selection(const ControllerHandle& h, ui::AppWindowApi& window, int side);

// Copies the selection as "text", "quote", "table", "table_append" or
// "image" and says so in a toast (any other kind copies text).
void on_copy_selection(const ControllerHandle& h, ui::AppWindowApi& window, int side,
                       const QString& kind);

// The text searched for a selection: its words joined by single spaces,
// cut to at most 80 characters, before the last space when that is not the
// first character; never inside a UTF-8 sequence.
std::string selection_search_text(std::string_view text);

// Searches everywhere for the selection's text.
void on_search_for_selection(const ControllerHandle& h, ui::AppWindowApi& window, int side);

// Refuses to float without a selection ("Nothing to float here"). Not a
// handler of its own: the clips board's float_page handler calls it for the
// floats it cannot make.
void on_float_page(const ControllerHandle& h, ui::AppWindowApi& window, int side, float x, float y,
                   float width, float height);

// Puts `text` on the clipboard; an empty text puts nothing.
void on_copy_text(const ControllerHandle& h, const QString& text);

// Installs the handlers above but on_float_page (the clips board installs
// float_page), and the window's hit test. UI thread.
void install_selection_handlers(WindowCallbacks& callbacks, const ControllerHandle& h);

}  // namespace marlpdf::controller::stage
