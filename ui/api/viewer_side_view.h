// The state of one viewer side (the window's `left_side` and `right_side`).
//
// The controller's viewer tasks write a side as a whole through assign()
// and read it back with record(); the viewer pane writes single fields (its
// two-way links: fit, zoom, contents_filter, contents_shown) on the same
// object. UI thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

#include "ui/api/page_image_store.h"
#include "ui/api/row_models.h"
#include "ui/api/ui_property.h"

namespace marlpdf::ui {

// A side "as a whole", as the controller builds it. Page sizes are logical
// pixels at 100 % zoom (points x 96 / 72).
struct ViewerSideRecord {
  std::vector<HighlightRect> match_rects;  // row 0 is the current match
  std::vector<HighlightRect> selection_rects;
  std::vector<ContentsRow> outline_rows;
  QString title;
  QString subtitle;
  QString selection_label;
  QString contents_filter;
  QImage page_image;
  // page_image converted to premultiplied ARGB32, the format Qt Quick draws,
  // made off the UI thread so that showing a large page converts nothing on
  // it. Null: page_image is served as it is (and Qt converts it).
  QImage page_display_image;
  int current_match = 0;
  int page = 0;
  float page_width = 0;
  float page_height = 0;
  float zoom = 1.0f;
  int selected_count = 0;
  int current_row = -1;
  int current_outline_index = -1;
  int file_id = -1;
  int page_count = 0;
  bool favourite = false;
  bool fit = true;
  bool open = false;
  bool has_selection = false;
  bool area_selection = false;
  bool table_selection = false;
  bool table_copied = false;
  bool pinned = false;
  bool has_outline = false;
  bool contents_shown = false;
  // The side waits for its page (open is false until it comes), or its
  // render failed: the pane says so in place of the page, never showing
  // the image of the page it showed before.
  bool loading = false;
  bool render_failed = false;
};

class ViewerSideView : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ViewerSideView)
  QML_UNCREATABLE("a viewer side belongs to AppWindowApi")
  Q_PROPERTY(marlpdf::ui::RowListModel* match_rects READ match_rects CONSTANT)
  Q_PROPERTY(marlpdf::ui::RowListModel* selection_rects READ selection_rects CONSTANT)
  Q_PROPERTY(marlpdf::ui::RowListModel* outline_rows READ outline_rows CONSTANT)
  // image://marlpdf-page/<side>/<revision>, empty while no image was set.
  MARL_UI_PROPERTY(QUrl, page_image)
  MARL_UI_PROPERTY(QString, title)
  MARL_UI_PROPERTY(QString, subtitle)
  MARL_UI_PROPERTY(QString, selection_label)
  MARL_UI_PROPERTY(QString, contents_filter)
  MARL_UI_PROPERTY(int, current_match, 0)
  MARL_UI_PROPERTY(int, page, 0)
  MARL_UI_PROPERTY(float, page_width, 0)
  MARL_UI_PROPERTY(float, page_height, 0)
  MARL_UI_PROPERTY(float, zoom, 1.0f)
  MARL_UI_PROPERTY(int, selected_count, 0)
  MARL_UI_PROPERTY(int, current_row, -1)
  MARL_UI_PROPERTY(int, current_outline_index, -1)
  MARL_UI_PROPERTY(int, file_id, -1)
  MARL_UI_PROPERTY(int, page_count, 0)
  MARL_UI_PROPERTY(bool, favourite, false)
  MARL_UI_PROPERTY(bool, fit, true)
  MARL_UI_PROPERTY(bool, open, false)
  MARL_UI_PROPERTY(bool, has_selection, false)
  MARL_UI_PROPERTY(bool, area_selection, false)
  MARL_UI_PROPERTY(bool, table_selection, false)
  MARL_UI_PROPERTY(bool, table_copied, false)
  MARL_UI_PROPERTY(bool, pinned, false)
  MARL_UI_PROPERTY(bool, has_outline, false)
  MARL_UI_PROPERTY(bool, contents_shown, false)
  MARL_UI_PROPERTY(bool, loading, false)
  MARL_UI_PROPERTY(bool, render_failed, false)

 public:
  // `side` is 0 (left) or 1 (right); `images` is shared with the window's
  // image provider.
  ViewerSideView(int side, std::shared_ptr<PageImageStore> images, QObject* parent = nullptr);

  int side() const { return side_; }

  RowModel<HighlightRect>* match_rects() const { return match_rects_; }
  RowModel<HighlightRect>* selection_rects() const { return selection_rects_; }
  RowModel<ContentsRow>* outline_rows() const { return outline_rows_; }

  // Writes every field; fields that keep their value emit nothing, and the
  // lists are updated in place. A new image (another QImage than the one
  // shown) gets a new page_image URL. Every field holds its new value
  // before the first change is announced: whatever a notification makes
  // (the overlays that a title or an open page brings) reads the whole new
  // record, never a half-written one. current_match is announced last, so
  // that what follows it (the pane's scroll to the match) finds every
  // binding on the other fields already updated.
  void assign(const ViewerSideRecord& record);
  ViewerSideRecord record() const;
  // The image behind page_image.
  QImage page_image_data() const { return image_; }
  // Shows `image`; the provider serves `display` in its place when given
  // (the same page in the format Qt Quick draws).
  void set_page_image_data(QImage image, QImage display = {});

 private:
  // Keeps `image` (and `display`) as the shown page and returns its new
  // page_image URL; nothing when `image` is the one already shown.
  std::optional<QUrl> take_page_image(QImage image, QImage display);

  int side_;
  std::shared_ptr<PageImageStore> images_;
  QImage image_;
  QImage display_;
  RowModel<HighlightRect>* match_rects_;
  RowModel<HighlightRect>* selection_rects_;
  RowModel<ContentsRow>* outline_rows_;
};

}  // namespace marlpdf::ui
