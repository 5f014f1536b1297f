/*
 * Compares a whole viewer side, given as a ViewerSideRecord, with what is held and announces just
 * the differences. Text, numbers and flags sit in the members that MARL_UI_PROPERTY declares, rows
 * sit in three list models, and the picture goes into a shared PageImageStore that QML reaches by
 * URL. assign() and set_page_image_data() both pass pictures through take_page_image(), which
 * decides whether a new URL is due. record() gathers the same state back into a record.
 */
#include "ui/api/viewer_side_view.h"

namespace marlpdf::ui {

// The row models are children of this object, which deletes them, so the raw pointers stay valid
// as long as it lives.
ViewerSideView::ViewerSideView(int side, std::shared_ptr<PageImageStore> images, QObject* parent)
    : QObject(parent),
      side_(side),
      images_(std::move(images)),
      match_rects_(new RowModel<HighlightRect>(this)),
      selection_rects_(new RowModel<HighlightRect>(this)),
      outline_rows_(new RowModel<ContentsRow>(this)) {}

// The two empty results differ: nullopt means the current URL stays, an empty QUrl means the side
// now has no picture.
std::optional<QUrl> ViewerSideView::take_page_image(QImage image, QImage display) {
  // Copies of one image share its cache key; two null images share 0.
  if (image.cacheKey() == image_.cacheKey()) return std::nullopt;
  // Taken before the put below, which may move `image` away; the return still needs the answer.
  const bool none = image.isNull();
  // A 40x50 copy given with a 60x70 page is dropped, and the page itself is stored.
  if (none || display.size() != image.size()) display = QImage();
  image_ = image;
  display_ = display;
  const int revision =
      images_->put(side_, display.isNull() ? std::move(image) : std::move(display));
  return none ? QUrl()
              : QUrl(QStringLiteral("image://marlpdf-page/%1/%2").arg(side_).arg(revision));
}

void ViewerSideView::set_page_image_data(QImage image, QImage display) {
  if (auto url = take_page_image(std::move(image), std::move(display))) write_page_image(*url);
}

void ViewerSideView::assign(const ViewerSideRecord& r) {
  // The rows go in before any field is announced, so a handler that reads record() finds the new
  // lists too.
  match_rects_->set_rows(r.match_rects);
  selection_rects_->set_rows(r.selection_rects);
  outline_rows_->set_rows(r.outline_rows);
  // The fields first, then their notifications, in the order of the fields.
  std::vector<void (ViewerSideView::*)()> changed;
  // Writes the member directly, because write_*() would emit at once, while later fields still
  // hold old values. The order of the calls below is the order of the notifications.
  const auto set = [&](auto& field, const auto& value, void (ViewerSideView::*notify)()) {
    if (field == value) return;
    field = value;
    changed.push_back(notify);
  };
  set(title_, r.title, &ViewerSideView::title_changed);
  set(subtitle_, r.subtitle, &ViewerSideView::subtitle_changed);
  set(selection_label_, r.selection_label, &ViewerSideView::selection_label_changed);
  set(contents_filter_, r.contents_filter, &ViewerSideView::contents_filter_changed);
  // The picture is in the store before its URL is announced, so a request made by the handler
  // finds it.
  if (auto url = take_page_image(r.page_image, r.page_display_image))
    set(page_image_, *url, &ViewerSideView::page_image_changed);
  set(page_, r.page, &ViewerSideView::page_changed);
  set(page_width_, r.page_width, &ViewerSideView::page_width_changed);
  set(page_height_, r.page_height, &ViewerSideView::page_height_changed);
  set(zoom_, r.zoom, &ViewerSideView::zoom_changed);
  set(selected_count_, r.selected_count, &ViewerSideView::selected_count_changed);
  set(current_row_, r.current_row, &ViewerSideView::current_row_changed);
  set(current_outline_index_, r.current_outline_index,
      &ViewerSideView::current_outline_index_changed);
  set(file_id_, r.file_id, &ViewerSideView::file_id_changed);
  set(page_count_, r.page_count, &ViewerSideView::page_count_changed);
  set(favourite_, r.favourite, &ViewerSideView::favourite_changed);
  set(fit_, r.fit, &ViewerSideView::fit_changed);
  set(open_, r.open, &ViewerSideView::open_changed);
  set(has_selection_, r.has_selection, &ViewerSideView::has_selection_changed);
  set(area_selection_, r.area_selection, &ViewerSideView::area_selection_changed);
  set(table_selection_, r.table_selection, &ViewerSideView::table_selection_changed);
  set(table_copied_, r.table_copied, &ViewerSideView::table_copied_changed);
  set(pinned_, r.pinned, &ViewerSideView::pinned_changed);
  set(has_outline_, r.has_outline, &ViewerSideView::has_outline_changed);
  set(contents_shown_, r.contents_shown, &ViewerSideView::contents_shown_changed);
  set(loading_, r.loading, &ViewerSideView::loading_changed);
  set(render_failed_, r.render_failed, &ViewerSideView::render_failed_changed);
  // Last: a viewer that scrolls to the new current match reads the page
  // size, zoom and fit of the same record through its bindings.
  set(current_match_, r.current_match, &ViewerSideView::current_match_changed);
  // The signals carry no value; a handler reads the current one through the getter.
  for (const auto notify : changed) (this->*notify)();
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
  // The picture itself, not its URL: the copy keeps its cache key, so assigning this record back
  // makes no new URL.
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
  r.loading = loading_;
  r.render_failed = render_failed_;
  return r;
}

}  // namespace marlpdf::ui
