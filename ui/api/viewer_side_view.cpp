#include "ui/api/viewer_side_view.h"

namespace marlpdf::ui {

ViewerSideView::ViewerSideView(int side, std::shared_ptr<PageImageStore> images, QObject* parent)
    : QObject(parent),
      side_(side),
      images_(std::move(images)),
      match_rects_(new RowModel<HighlightRect>(this)),
      selection_rects_(new RowModel<HighlightRect>(this)),
      outline_rows_(new RowModel<ContentsRow>(this)) {}

void ViewerSideView::set_page_image_data(QImage image, QImage display) {
  // Copies of one image share its cache key; two null images share 0.
  if (image.cacheKey() == image_.cacheKey()) return;
  const bool none = image.isNull();
  if (none || display.size() != image.size()) display = QImage();
  image_ = image;
  display_ = display;
  const int revision =
      images_->put(side_, display.isNull() ? std::move(image) : std::move(display));
  write_page_image(
      none ? QUrl() : QUrl(QStringLiteral("image://marlpdf-page/%1/%2").arg(side_).arg(revision)));
}

void ViewerSideView::assign(const ViewerSideRecord& r) {
  match_rects_->set_rows(r.match_rects);
  selection_rects_->set_rows(r.selection_rects);
  outline_rows_->set_rows(r.outline_rows);
  write_title(r.title);
  write_subtitle(r.subtitle);
  write_selection_label(r.selection_label);
  write_contents_filter(r.contents_filter);
  set_page_image_data(r.page_image, r.page_display_image);
  write_current_match(r.current_match);
  write_page(r.page);
  write_page_width(r.page_width);
  write_page_height(r.page_height);
  write_zoom(r.zoom);
  write_selected_count(r.selected_count);
  write_current_row(r.current_row);
  write_current_outline_index(r.current_outline_index);
  write_file_id(r.file_id);
  write_page_count(r.page_count);
  write_favourite(r.favourite);
  write_fit(r.fit);
  write_open(r.open);
  write_has_selection(r.has_selection);
  write_area_selection(r.area_selection);
  write_table_selection(r.table_selection);
  write_table_copied(r.table_copied);
  write_pinned(r.pinned);
  write_has_outline(r.has_outline);
  write_contents_shown(r.contents_shown);
}

ViewerSideRecord ViewerSideView::record() const {
  ViewerSideRecord r;
  r.match_rects = match_rects_->rows();
  r.selection_rects = selection_rects_->rows();
  r.outline_rows = outline_rows_->rows();
  r.title = title_;
  r.subtitle = subtitle_;
  r.selection_label = selection_label_;
  r.contents_filter = contents_filter_;
  r.page_image = image_;
  r.page_display_image = display_;
  r.current_match = current_match_;
  r.page = page_;
  r.page_width = page_width_;
  r.page_height = page_height_;
  r.zoom = zoom_;
  r.selected_count = selected_count_;
  r.current_row = current_row_;
  r.current_outline_index = current_outline_index_;
  r.file_id = file_id_;
  r.page_count = page_count_;
  r.favourite = favourite_;
  r.fit = fit_;
  r.open = open_;
  r.has_selection = has_selection_;
  r.area_selection = area_selection_;
  r.table_selection = table_selection_;
  r.table_copied = table_copied_;
  r.pinned = pinned_;
  r.has_outline = has_outline_;
  r.contents_shown = contents_shown_;
  return r;
}

}  // namespace marlpdf::ui
