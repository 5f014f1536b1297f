#pragma once

// The clips board: cut-outs of pages floated into a frameless window that
// stays on top. The board (its clips, the window and the window's interface
// object) is a child of the main window and lives on the UI thread from the
// first float until the main window goes (with its QML engine); its window
// is created once and only hidden when the last clip closes.
//
// Geometry is in logical pixels: Qt places windows in device-independent
// pixels, so the board's moves need no scale factor. Rounding of a move is
// half away from zero, saturated to the int range, NaN as 0.

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "controller/core/handle.h"
#include "controller/core/state.h"

class QQuickWindow;
class QQmlEngine;

namespace marlpdf::ui {
class AppWindowApi;
class ClipsWindowApi;
class ClipImageStore;
}  // namespace marlpdf::ui

namespace marlpdf::controller {
class WindowCallbacks;
}

namespace marlpdf::controller::board {

// One clip: the floated page and its rectangle in board coordinates.
struct ClipRecord {
  ViewerPageRequest request;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  int image_serial = 0;  // its picture in the board's image store
};

// Where a new w x h clip goes: under the last clip, right edges aligned;
// (0, 0) on an empty board.
QPointF new_clip_place(const std::vector<ClipRecord>& clips, float w, float h);

// Shifts the clips so that their bounding box starts at (0, 0). Returns the
// shift taken off (the box's old top-left; NaN coordinates are ignored) and
// the box's size, each side rounded up; a zero box without clips.
struct BoardFit {
  float shift_x = 0;
  float shift_y = 0;
  float width = 0;
  float height = 0;
};
BoardFit fit_clips(std::vector<ClipRecord>& clips);

// Where clip `index` lands when dropped at (px, py): each axis snapped to
// the nearest edge of a nearby clip within 24 px (left and right edges
// aligned or abutting), the earlier clip and candidate winning ties; x
// first, then y with the new x.
QPointF snap_clip(const std::vector<ClipRecord>& clips, std::size_t index, float px, float py);

// `value` rounded half away from zero, saturated to the int range; NaN 0.
int rounded_px(double value);

// The resolution of a float: twice the selection's on-screen pixel
// density, within 72 to 600 dpi.
float float_dpi(float on_screen_width, float device_pixel_ratio, float x0, float x1,
                float page_width_pt);

class ClipsBoard : public QObject {
 public:
  // The board of the main window (its child), or null before the first
  // float or without a window.
  static ClipsBoard* of(QQuickWindow* main_window);

  ~ClipsBoard() override;

  ui::ClipsWindowApi& api() const { return *api_; }
  QQuickWindow* board_window() const { return board_window_.data(); }
  const std::vector<ClipRecord>& clips() const { return clips_; }
  std::size_t image_count() const;
  // The picture clip `index` shows; a null image out of range.
  QImage picture(std::size_t index) const;

  // Adds a clip of `image` for `request` of at least 8 x 8 under the last
  // one and lays the board out; the first clip on an empty board moves the
  // window to `screen_pos` and shows it.
  void add_clip(const ViewerPageRequest& request, QImage image, QRectF area, QPoint screen_pos);
  // Drops clip `index` (and its picture); hides the window when it was the
  // last, else lays the board out. False for an index out of range.
  bool close_clip(int index);
  bool move_clip(int index, float x, float y);
  bool resize_clip(int index, float width, float height);
  // Shifts the clips to start at (0, 0), moves the window by the shift so
  // nothing moves on screen, sets the board size and rewrites the rows.
  void layout();

 private:
  friend std::expected<ClipsBoard*, std::string> create_board(QQuickWindow&, QQmlEngine&);
  ClipsBoard(QQuickWindow& parent, QQmlEngine& engine);
  void write_rows();

  ui::ClipsWindowApi* api_;
  std::shared_ptr<ui::ClipImageStore> images_;
  bool registered_provider_ = false;  // the engine's clip images are this board's
  QPointer<QQuickWindow> board_window_;
  std::vector<ClipRecord> clips_;
};

// Creates the board of `main_window` with its window from
// qrc:/MarlPdf/Ui/ClipsWindow.qml in `engine` (the main window's); the
// error text when the window cannot be created (no board is kept then). UI
// thread.
std::expected<ClipsBoard*, std::string> create_board(QQuickWindow& main_window, QQmlEngine& engine);

// Floats the selection of `side`: renders its rectangle on the pool at
// float_dpi and shows the cut-out on the board where the selection is on
// screen ((x, y, width, height) in the main window's logical pixels).
// Without a page, a selection or a finite rectangle: the toast "Nothing to
// float here". UI thread.
void on_float_page(const ControllerHandle& h, ui::AppWindowApi& window,
                   const QPointer<QQuickWindow>& main_window, int side, float x, float y,
                   float width, float height);

// Shows a rendered cut-out on the board (creating it the first time): the
// window toasts "Could not float the area: {}" when the board window cannot
// be made. UI thread.
void open_float_board(const ControllerHandle& h, ui::AppWindowApi& window,
                      const QPointer<QQuickWindow>& main_window, const ViewerPageRequest& request,
                      QImage image, QRectF area);

// The clips window's handlers. An index out of range or no board: nothing.
// Non-finite or non-positive sizes and non-finite positions are ignored.
void on_open_clip_page(const ControllerHandle& h, const QPointer<QQuickWindow>& main_window,
                       int index);
void on_close_clip(QQuickWindow* main_window, int index);
void on_drag_clip(QQuickWindow* main_window, int index, float x, float y);
void on_resize_clip(QQuickWindow* main_window, int index, float width, float height);

// Installs on_float_page on the main window. UI thread.
void install_board_handlers(WindowCallbacks& callbacks, const ControllerHandle& h,
                            const QPointer<QQuickWindow>& main_window);

}  // namespace marlpdf::controller::board
