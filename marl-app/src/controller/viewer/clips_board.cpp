/*
 * Turns a page's selected area into a picture clip on a separate board window. A float request
 * copies what it needs from the viewer state, renders on the pool and posts the picture back to
 * the UI thread, where the board is looked up or created. Changes to the clips edit one vector and
 * then rewrite the rows the window shows, mostly through a layout step that moves the box of clips
 * back to (0, 0) and the window the opposite way. The board is found by its object name under the
 * main window, so the handlers look it up afresh and do nothing once it is gone.
 */
#include "controller/viewer/clips_board.h"

#include <fmt/format.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>

#include "controller/core/raise_window.h"
#include "controller/core/toasts.h"
#include "controller/core/ui_paths.h"
#include "controller/core/ui_post.h"
#include "controller/core/window_callbacks.h"
#include "controller/viewer/selection.h"
#include "controller/viewer/selection_image.h"
#include "controller/viewer/viewer_open.h"
#include "controller/viewer/viewer_render.h"
#include "runtime/logging.h"
#include "ui/api/app_window_api.h"
#include "ui/api/clips_window_api.h"
#include "ui/app_icon.h"
#include "ui/clip_image_provider.h"

namespace marlpdf::controller::board {

namespace {

constexpr std::string_view kLogTarget = "marlpdf::controller::board";
// Serves snap_clip twice: as the greatest distance an edge may pull a clip, and as the margin
// within which another clip counts as near on the other axis.
constexpr float kSnapDistance = 24;
constexpr float kMinClipSide = 8;
// The board's name among the main window interface's children.
constexpr char kBoardName[] = "marlpdf_clips_board";

// The best of `candidates` within the snap distance of `proposed`; the
// first of equal distances wins.
void consider(float proposed, std::initializer_list<float> candidates, std::optional<float>& best) {
  for (float c : candidates) {
    const float distance = std::abs(c - proposed);
    // Written as a negated test so that a NaN distance is refused too.
    if (!(distance <= kSnapDistance)) continue;
    // The strict comparison keeps the earlier candidate on a tie: for a proposed -10, candidate 0
    // stays ahead of -20.
    if (!best || distance < std::abs(*best - proposed)) best = c;
  }
}

bool finite(float v) { return std::isfinite(v); }

}  // namespace

QPointF new_clip_place(const std::vector<ClipRecord>& clips, float w, float h) {
  (void)h;
  if (clips.empty()) return {0, 0};
  const ClipRecord& last = clips.back();
  // x may come out negative: under a clip at 0 that is 100.2 wide, a 150 wide one starts at -49.8.
  // The layout that follows shifts both back into the board.
  return {last.x + last.width - w, last.y + last.height};
}

BoardFit fit_clips(std::vector<ClipRecord>& clips) {
  if (clips.empty()) return {};
  const float inf = std::numeric_limits<float>::infinity();
  // With no usable coordinate these stay infinite, which the finite checks below catch.
  float min_x = inf, min_y = inf, max_x = -inf, max_y = -inf;
  // std::fmin/fmax skip a NaN operand.
  for (const ClipRecord& c : clips) {
    min_x = std::fmin(min_x, c.x);
    min_y = std::fmin(min_y, c.y);
    max_x = std::fmax(max_x, c.x + c.width);
    max_y = std::fmax(max_y, c.y + c.height);
  }
  // Taking an infinite minimum off the clips would spoil their coordinates, so the shift on that
  // axis becomes 0.
  if (!finite(min_x)) min_x = 0;
  if (!finite(min_y)) min_y = 0;
  for (ClipRecord& c : clips) {
    c.x -= min_x;
    c.y -= min_y;
  }
  const auto side = [](float extent) {
    // Rounded up so that a fraction of a pixel at the right or bottom edge still fits: 100.2 gives
    // 101. A box without a finite extent gets side 0.
    return finite(extent) ? static_cast<float>(std::ceil(std::max(extent, 0.0f))) : 0.0f;
  };
  return {min_x, min_y, side(max_x - min_x), side(max_y - min_y)};
}

QPointF snap_clip(const std::vector<ClipRecord>& clips, std::size_t index, float px, float py) {
  const ClipRecord& moved = clips[index];
  const float w = moved.width;
  const float h = moved.height;
  std::optional<float> best_x;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (i == index) continue;
    const ClipRecord& o = clips[i];
    // Clips count for x when their vertical span, widened by the margin, meets the moved clip's.
    // Beside a clip spanning 0 to 100, a drop at y 130 is too low, as 130 is not below 124. The
    // candidates are left edges aligned, abutting on the right, abutting on the left, and right
    // edges aligned.
    if (o.y < py + h + kSnapDistance && py < o.y + o.height + kSnapDistance)
      consider(px, {o.x, o.x + o.width, o.x - w, o.x + o.width - w}, best_x);
  }
  const float x = best_x.value_or(px);
  std::optional<float> best_y;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (i == index) continue;
    const ClipRecord& o = clips[i];
    // Nearness is judged with the snapped x, so y lines up with clips that are close to where the
    // moved one really lands.
    if (o.x < x + w + kSnapDistance && x < o.x + o.width + kSnapDistance)
      consider(py, {o.y, o.y + o.height, o.y - h, o.y + o.height - h}, best_y);
  }
  return {x, best_y.value_or(py)};
}

int rounded_px(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);  // halves away from zero
  // The limits are tested before the cast because converting an out-of-range double to int is
  // undefined.
  if (r >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (r <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

float float_dpi(float on_screen_width, float device_pixel_ratio, float x0, float x1,
                float page_width_pt) {
  // The floor of 1 pt avoids dividing by zero when the selection is empty or the page width is
  // unknown and passed as 0.
  const double page_span = std::max(static_cast<double>(x1 - x0) * page_width_pt, 1.0);
  // A point is 1/72 inch, so 144 asks for two picture pixels per device pixel. 300 px showing 306
  // pt at ratio 1 give 144 * 300 / 306, about 141 dpi.
  const double dpi = 144.0 * on_screen_width * device_pixel_ratio / page_span;
  // A NaN falls to the lower bound.
  return static_cast<float>(std::min(600.0, std::max(72.0, std::isnan(dpi) ? 0.0 : dpi)));
}

ClipsBoard* ClipsBoard::of(QQuickWindow* main_window) {
  // Callers pass what a QPointer holds, which is null once the main window is destroyed.
  if (main_window == nullptr) return nullptr;
  // Only a ClipsBoard carries the name.
  return static_cast<ClipsBoard*>(main_window->findChild<QObject*>(QString::fromLatin1(kBoardName),
                                                                   Qt::FindDirectChildrenOnly));
}

ClipsBoard::ClipsBoard(QQuickWindow& parent, QQmlEngine& engine)
    : QObject(&parent),
      api_(new ui::ClipsWindowApi(this)),
      images_(std::make_shared<ui::ClipImageStore>()) {
  setObjectName(QString::fromLatin1(kBoardName));
  // The engine owns the provider; one per engine.
  if (engine.imageProvider(QString::fromLatin1(ui::clip_image_provider_id)) == nullptr) {
    engine.addImageProvider(QString::fromLatin1(ui::clip_image_provider_id),
                            new ui::ClipImageProvider(images_));
    // Tells create_board's failure path whether the provider is this board's to remove.
    registered_provider_ = true;
  }
}

ClipsBoard::~ClipsBoard() {
  // The window is not a QObject child of the board, so it is deleted here. This runs before the
  // base destructor deletes the child api_, which the window's QML was given. The pointer is
  // already null if the window went first.
  if (!board_window_.isNull()) delete board_window_.data();
}

std::size_t ClipsBoard::image_count() const { return images_->size(); }

QImage ClipsBoard::picture(std::size_t index) const {
  // Looked up by serial because a clip's index changes when an earlier clip closes, while its
  // serial stays.
  return index < clips_.size() ? images_->image(clips_[index].image_serial) : QImage();
}

void ClipsBoard::write_rows() {
  std::vector<ui::ClipRow> rows;
  rows.reserve(clips_.size());
  for (const ClipRecord& c : clips_) {
    rows.push_back(
        {QUrl(QStringLiteral("image://clip/%1").arg(c.image_serial)),
         QString::fromStdString(fmt::format("{}, page {}", shown_name_utf8(c.request.file_name), c.request.page)),
         c.x, c.y, c.width, c.height});
  }
  api_->clips()->set_rows(std::move(rows));
}

void ClipsBoard::layout() {
  // The clips move by the exact shift and the window by the rounded one, so a clip can drift up to
  // half a pixel on screen. With a new clip at x -49.8, the clips move right by 49.8 and the
  // window left by 50.
  const BoardFit fit = fit_clips(clips_);
  if (!clips_.empty() && (fit.shift_x != 0 || fit.shift_y != 0) && !board_window_.isNull())
    board_window_->setPosition(board_window_->position() +
                               QPoint(rounded_px(fit.shift_x), rounded_px(fit.shift_y)));
  write_rows();
  api_->write_board_width(fit.width);
  api_->write_board_height(fit.height);
}

void ClipsBoard::add_clip(const ViewerPageRequest& request, QImage image, QRectF area,
                          QPoint screen_pos) {
  // Read before the push, since the first clip places and shows the window while later ones just
  // extend the board.
  const bool was_empty = clips_.empty();
  // fmax also turns a NaN side into the minimum, so a 4 x 3 area becomes an 8 x 8 clip.
  const float w = std::fmax(static_cast<float>(area.width()), kMinClipSide);
  const float h = std::fmax(static_cast<float>(area.height()), kMinClipSide);
  const QPointF at = new_clip_place(clips_, w, h);
  ClipRecord record{request, static_cast<float>(at.x()),    static_cast<float>(at.y()), w,
                    h,       images_->add(std::move(image))};
  clips_.push_back(std::move(record));
  layout();
  if (!was_empty) return;
  if (board_window_.isNull()) {
    marl_core::runtime::logger_for(kLogTarget)
        ->warn("float board not shown: {}", "the window is gone");
    return;
  }
  // Comes after layout, so the board already has its rows and size when it appears.
  board_window_->setPosition(screen_pos);
  board_window_->show();
}

bool ClipsBoard::close_clip(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= clips_.size()) return false;
  // The picture goes first, as its serial is stored in the record that the next line erases.
  images_->remove(clips_[index].image_serial);
  clips_.erase(clips_.begin() + index);
  if (clips_.empty()) {
    // The board keeps its last size; the next float places it again.
    write_rows();
    if (!board_window_.isNull()) board_window_->hide();
    return true;
  }
  layout();
  return true;
}

bool ClipsBoard::move_clip(int index, float x, float y) {
  if (index < 0 || static_cast<std::size_t>(index) >= clips_.size()) return false;
  // Refused before snapping, because layout would carry a non-finite position into the window move
  // and the board size.
  if (!finite(x) || !finite(y)) return false;
  const QPointF at = snap_clip(clips_, static_cast<std::size_t>(index), x, y);
  clips_[index].x = static_cast<float>(at.x());
  clips_[index].y = static_cast<float>(at.y());
  // A drop at a negative place grows the board to that side: if x -200 is the new minimum, this
  // clip ends at 0, the others move right by 200 and the window left by 200.
  layout();
  return true;
}

bool ClipsBoard::resize_clip(int index, float width, float height) {
  if (index < 0 || static_cast<std::size_t>(index) >= clips_.size()) return false;
  if (!finite(width) || !finite(height) || !(width > 0) || !(height > 0)) return false;
  clips_[index].width = width;
  clips_[index].height = height;
  // The clip's top-left corner has not moved, so the box still starts at (0, 0) and the window
  // stays in place; the rows and the board size change.
  layout();
  return true;
}

std::expected<ClipsBoard*, std::string> create_board(QQuickWindow& main_window,
                                                     QQmlEngine& engine) {
  // The board comes before its window because the QML takes the board's api as an initial
  // property.
  auto* board = new ClipsBoard(main_window, engine);
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/MarlPdf/Ui/ClipsWindow.qml")));
  QObject* made = component.isError()
                      ? nullptr
                      : component.createWithInitialProperties(
                            {{QStringLiteral("api"), QVariant::fromValue(&board->api())}});
  // Null both when nothing was created and when the root object is not a window, so the two
  // failures share the branch below.
  auto* board_window = qobject_cast<QQuickWindow*>(made);
  if (board_window == nullptr) {
    const std::string error = component.isError() ? component.errorString().trimmed().toStdString()
                                                  : std::string("the clips window is not a window");
    // Non-null here if the QML made some other kind of object; deleting null does nothing.
    delete made;
    // The provider would serve this board's pictures to the next board.
    if (board->registered_provider_)
      engine.removeImageProvider(QString::fromLatin1(ui::clip_image_provider_id));
    delete board;
    return std::unexpected(error);
  }
  // Keeps the QML engine's garbage collector from deleting the window; the board's destructor does
  // that.
  QQmlEngine::setObjectOwnership(board_window, QQmlEngine::CppOwnership);
  board_window->setIcon(ui::app_icon());
  board->board_window_ = board_window;
  return board;
}

void open_float_board(const ControllerHandle& h, ui::AppWindowApi& window,
                      const QPointer<QQuickWindow>& main_window, const ViewerPageRequest& request,
                      QImage image, QRectF area) {
  // The main window may have closed while the picture was being rendered.
  if (main_window.isNull()) return;
  ClipsBoard* board = ClipsBoard::of(main_window.data());
  if (board == nullptr) {
    QQmlEngine* engine = qmlEngine(main_window.data());
    auto created = engine ? create_board(*main_window, *engine)
                          : std::expected<ClipsBoard*, std::string>(
                                std::unexpected(std::string("the main window has no engine")));
    if (!created) {
      marl_core::runtime::logger_for(kLogTarget)
          ->warn("float board unavailable: {}", created.error());
      window.show_toast(
          QString::fromStdString(fmt::format("Could not float the area: {}", created.error())));
      return;
    }
    board = *created;
    ui::ClipsWindowApi& api = board->api();
    // Connected once, when the board is created. With the board as context the connections end
    // with it, and the captured QPointer reads as null if the main window is gone.
    QObject::connect(&api, &ui::ClipsWindowApi::open_clip_page, board,
                     [h, main_window](int index) { on_open_clip_page(h, main_window, index); });
    QObject::connect(&api, &ui::ClipsWindowApi::close_clip, board,
                     [main_window](int index) { on_close_clip(main_window.data(), index); });
    QObject::connect(&api, &ui::ClipsWindowApi::drag_clip, board,
                     [main_window](int index, float x, float y) {
                       on_drag_clip(main_window.data(), index, x, y);
                     });
    QObject::connect(&api, &ui::ClipsWindowApi::resize_clip, board,
                     [main_window](int index, float width, float height) {
                       on_resize_clip(main_window.data(), index, width, height);
                     });
  }
  // The area is relative to the main window: at (100, 200), an area at (30.4, 40.6) puts the board
  // at (130, 241).
  const QPoint screen_pos =
      main_window->position() + QPoint(rounded_px(area.x()), rounded_px(area.y()));
  board->add_clip(request, std::move(image), area, screen_pos);
}

void on_float_page(const ControllerHandle& h, ui::AppWindowApi& window,
                   const QPointer<QQuickWindow>& main_window, int side, float x, float y,
                   float width, float height) {
  struct Float {
    ViewerPageRequest request;
    marl_core::records::NormRect rect;
    float page_width_pt = 0;
  };
  const std::size_t index = side == 1 ? 1 : 0;
  // Request, rectangle and page width are copied out in one call, so they belong to the same
  // viewer state and can go to the pool without reaching back into it.
  const std::optional<Float> job =
      h.viewer->with([&](const ViewerState& v) -> std::optional<Float> {
        const ViewerSideState& s = v.sides[index];
        if (!s.open_request || !s.selection) return std::nullopt;
        // A page not rendered yet gives width 0, which float_dpi treats as a 1 pt span; a 300 px
        // wide area then gets the full 600 dpi.
        return Float{*s.open_request, s.selection->rect,
                     s.rendered ? s.rendered->page_width_pts : 0.0f};
      });
  const bool finite_area = finite(x) && finite(y) && finite(width) && finite(height);
  if (!job || !finite_area) {
    // The selection's own refusal: "Nothing to float here".
    stage::on_float_page(h, window, side, x, y, width, height);
    return;
  }
  const qreal ratio = main_window.isNull() ? 1.0 : main_window->devicePixelRatio();
  const float dpi =
      float_dpi(width, static_cast<float>(ratio), job->rect.x0, job->rect.x1, job->page_width_pt);
  const QRectF area(x, y, width, height);
  // Everything is captured by value, as the task outlives this call. The window pointer is merely
  // carried through the pool and is used again on the UI thread.
  h.runtime->spawn([h, main_window, job = *job, dpi, area] {
    auto image = stage::render_selection_image(h, job.request, job.rect, dpi);
    if (!image) {
      post_toast(h, fmt::format("Could not float the area: {}", image.error()));
      return;
    }
    // Pictures reach the board in one format; one that already has it is moved instead of
    // converted.
    QImage picture = image->format() == QImage::Format_RGBA8888
                         ? std::move(*image)
                         : image->convertToFormat(QImage::Format_RGBA8888);
    // The lambda is mutable so that the picture can be moved out of its capture.
    post_on_ui(h, [h, main_window, request = job.request, picture = std::move(picture),
                   area](ui::AppWindowApi& w) mutable {
      open_float_board(h, w, main_window, request, std::move(picture), area);
    });
  });
}

void on_open_clip_page(const ControllerHandle& h, const QPointer<QQuickWindow>& main_window,
                       int index) {
  ui::AppWindowApi* window = window_on_ui_thread(h);
  if (window == nullptr) return;
  ClipsBoard* board = ClipsBoard::of(main_window.data());
  if (board == nullptr || index < 0 || static_cast<std::size_t>(index) >= board->clips().size())
    return;
  // A copy, so the request does not depend on the clip list while the calls below run.
  const ViewerPageRequest request = board->clips()[index].request;
  raise_main_window(main_window.data());
  open_page_in_viewer(h, *window, active_viewer_side(*window), request);
}

void on_close_clip(QQuickWindow* main_window, int index) {
  // The result is dropped: an index out of range leaves the board as it is, without a toast.
  if (ClipsBoard* board = ClipsBoard::of(main_window)) board->close_clip(index);
}

void on_drag_clip(QQuickWindow* main_window, int index, float x, float y) {
  if (ClipsBoard* board = ClipsBoard::of(main_window)) board->move_clip(index, x, y);
}

void on_resize_clip(QQuickWindow* main_window, int index, float width, float height) {
  if (ClipsBoard* board = ClipsBoard::of(main_window)) board->resize_clip(index, width, height);
}

void install_board_handlers(WindowCallbacks& cb, const ControllerHandle& h,
                            const QPointer<QQuickWindow>& main_window) {
  cb.install(&ui::AppWindowApi::float_page,
             [h, main_window](int side, float x, float y, float width, float height) {
               // The window interface is looked up when the signal arrives rather than captured,
               // and a null one ends the request.
               if (ui::AppWindowApi* window = window_on_ui_thread(h))
                 on_float_page(h, *window, main_window, side, x, y, width, height);
             });
}

}  // namespace marlpdf::controller::board
