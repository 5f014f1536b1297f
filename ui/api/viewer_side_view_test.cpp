/*
 * Checks how a ViewerSideView takes in records and pictures: which notifications it sends and in
 * what order, and which picture its URL leads to. shown_page() builds a typical record and
 * expect_same() compares two of them. The picture tests put a PageImageProvider on the same
 * PageImageStore as the views, so they follow a page from the side through its URL to the image
 * served.
 */
#include "ui/api/viewer_side_view.h"

#include <gtest/gtest.h>

#include "testing/qt/printers.h"
#include "testing/qt/signal_recorder.h"
#include "ui/page_image_provider.h"

namespace marlpdf::ui {
namespace {

// Each call makes a new image with its own cache key, so a test that expects "no change" has to
// assign the same record again, not a second shown_page().
ViewerSideRecord shown_page() {
  ViewerSideRecord r;
  r.match_rects = {{0.1f, 0.2f, 0.3f, 0.04f}};
  r.outline_rows = {{"Electrical characteristics", 0, 0, 1}, {"Timing", 1, 1, 2}};
  r.title = "datasheet.pdf";
  r.subtitle = "Electrical characteristics";
  r.page = 2;
  r.page_count = 9;
  // A page of 612 x 792 points: 612 x 96 / 72 = 816 and 792 x 96 / 72 = 1056.
  r.page_width = 816;
  r.page_height = 1056;
  r.zoom = 1.25f;
  r.fit = false;
  r.open = true;
  r.file_id = 42;
  r.current_row = 1;
  r.current_outline_index = 1;
  r.page_image = QImage(40, 50, QImage::Format_RGB32);
  // A new QImage has uninitialised pixels until it is filled.
  r.page_image.fill(Qt::white);
  return r;
}

void expect_same(const ViewerSideRecord& a, const ViewerSideRecord& b) {
  EXPECT_EQ(a.match_rects, b.match_rects);
  EXPECT_EQ(a.selection_rects, b.selection_rects);
  EXPECT_EQ(a.outline_rows, b.outline_rows);
  EXPECT_EQ(a.title, b.title);
  EXPECT_EQ(a.subtitle, b.subtitle);
  EXPECT_EQ(a.page, b.page);
  EXPECT_EQ(a.page_count, b.page_count);
  EXPECT_EQ(a.page_width, b.page_width);
  EXPECT_EQ(a.zoom, b.zoom);
  EXPECT_EQ(a.fit, b.fit);
  EXPECT_EQ(a.open, b.open);
  EXPECT_EQ(a.file_id, b.file_id);
  EXPECT_EQ(a.current_row, b.current_row);
  EXPECT_EQ(a.current_outline_index, b.current_outline_index);
  // Equal keys mean the very same shared image, which is stricter than equal pixels and is what
  // take_page_image() goes by.
  EXPECT_EQ(a.page_image.cacheKey(), b.page_image.cacheKey());
}

// The property count at the end is the three row lists plus 27 MARL_UI_PROPERTY fields;
// propertyOffset() leaves out what QObject brings. A new property has to raise the number.
TEST(ViewerSideView, StartsAsTheDefaultSide) {
  ViewerSideView view(0, std::make_shared<PageImageStore>());
  EXPECT_EQ(view.zoom(), 1.0f);
  EXPECT_TRUE(view.fit());
  EXPECT_FALSE(view.open());
  EXPECT_EQ(view.file_id(), -1);
  EXPECT_EQ(view.current_row(), -1);
  EXPECT_EQ(view.current_outline_index(), -1);
  EXPECT_TRUE(view.page_image().isEmpty());
  EXPECT_EQ(view.match_rects()->count(), 0);
  EXPECT_FALSE(view.loading());
  EXPECT_FALSE(view.render_failed());
  // 30 fields, nothing more.
  EXPECT_EQ(view.metaObject()->propertyCount() - view.metaObject()->propertyOffset(), 30);
}

TEST(ViewerSideView, AssignAndRecordRoundTripTheWholeSide) {
  ViewerSideView view(1, std::make_shared<PageImageStore>());
  const ViewerSideRecord record = shown_page();
  view.assign(record);
  expect_same(view.record(), record);
  EXPECT_EQ(view.outline_rows()->value(1, "title").toString(), "Timing");

  // Assigning the same record again changes nothing.
  marl_testing::SignalRecorder recorder(view);
  // The recorder was attached after the first assign(), so its list holds only what this second
  // one emits.
  view.assign(record);
  EXPECT_TRUE(recorder.names().isEmpty()) << recorder.names().join(' ').toStdString();

  // One field: one notification.
  ViewerSideRecord next = record;
  // `next` is a copy and shares the image of `record`, so the page number changes from 2 to 3
  // without a page_image_changed.
  next.page = 3;
  view.assign(next);
  EXPECT_EQ(recorder.names(), QStringList{"page_changed"});
}

// Whatever the first notification makes (the viewer's overlays come with
// the title) sees the whole new record, not the fields written so far.
TEST(ViewerSideView, EveryFieldIsWrittenBeforeTheFirstChangeIsAnnounced) {
  ViewerSideView view(0, std::make_shared<PageImageStore>());
  const ViewerSideRecord record = shown_page();
  std::vector<ViewerSideRecord> seen;
  // Title is the first field announced and open the last one for this record, so the two snapshots
  // cover both ends of the notification loop.
  QObject::connect(&view, &ViewerSideView::title_changed, [&] { seen.push_back(view.record()); });
  QObject::connect(&view, &ViewerSideView::open_changed, [&] { seen.push_back(view.record()); });
  marl_testing::SignalRecorder recorder(view);
  view.assign(record);
  // Stops the test here when a handler did not run; the loop over an empty list would pass without
  // checking anything.
  ASSERT_EQ(seen.size(), 2u);
  for (const ViewerSideRecord& r : seen) expect_same(r, record);
  // Each changed field once, in the order of the record's fields.
  EXPECT_EQ(recorder.names(),
            (QStringList{"title_changed", "subtitle_changed", "page_image_changed", "page_changed",
                         "page_width_changed", "page_height_changed", "zoom_changed",
                         "current_row_changed", "current_outline_index_changed", "file_id_changed",
                         "page_count_changed", "fit_changed", "open_changed"}));
}

TEST(ViewerSideView, ANewImageGetsANewUrlThatTheProviderServes) {
  auto images = std::make_shared<PageImageStore>();
  // Both sides write to one store, so this also checks that the picture of one side does not
  // replace that of the other.
  ViewerSideView left(0, images);
  ViewerSideView right(1, images);
  PageImageProvider provider(images);

  ViewerSideRecord record = shown_page();
  left.assign(record);
  const QUrl first = left.page_image();
  EXPECT_EQ(first.scheme(), "image");
  EXPECT_EQ(first.host(), "marlpdf-page");
  EXPECT_TRUE(first.path().startsWith("/0/"));

  QImage other(60, 70, QImage::Format_RGB32);
  other.fill(Qt::black);
  right.set_page_image_data(other);

  // The image of a side, by the id the URL carries.
  QSize size;
  // The path starts with a slash that is not part of the id: "/0/5" is asked for as "0/5".
  QImage served = provider.requestImage(first.path().mid(1), &size, {});
  EXPECT_EQ(size, QSize(40, 50));
  served = provider.requestImage(right.page_image().path().mid(1), &size, {});
  EXPECT_EQ(size, QSize(60, 70));

  // The same image keeps its URL; a new one gets a new URL.
  left.assign(record);
  EXPECT_EQ(left.page_image(), first);
  // The same size as before but another QImage: the cache key makes it new, not its dimensions.
  record.page_image = QImage(40, 50, QImage::Format_RGB32);
  record.page_image.fill(Qt::gray);
  left.assign(record);
  EXPECT_NE(left.page_image(), first);
  EXPECT_TRUE(left.page_image().path().startsWith("/0/"));

  // No image, no URL.
  record.page_image = QImage();
  left.assign(record);
  EXPECT_TRUE(left.page_image().isEmpty());
  // The null image was put in the store as well, so side 0 no longer serves its last page. An id
  // that is not made of a side and a revision also gives a null image.
  EXPECT_TRUE(provider.requestImage("0/9", &size, {}).isNull());
  EXPECT_TRUE(provider.requestImage("nonsense", &size, {}).isNull());
}

}  // namespace
TEST(ViewerSideView, TheProviderServesTheDrawingCopyAndTheSideKeepsThePage) {
  auto images = std::make_shared<PageImageStore>();
  ViewerSideView side(0, images);
  PageImageProvider provider(images);
  // The page is deliberately not in the drawing format, so the format of a served image tells
  // which of the two it is.
  QImage page(40, 50, QImage::Format_RGBA8888);
  page.fill(Qt::white);
  QSize size;

  // A copy of the page's size is served; the side keeps the page itself.
  side.set_page_image_data(page, page.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  EXPECT_EQ(side.page_image_data().format(), QImage::Format_RGBA8888);
  EXPECT_EQ(side.record().page_display_image.format(), QImage::Format_ARGB32_Premultiplied);
  QImage served = provider.requestImage(side.page_image().path().mid(1), &size, {});
  EXPECT_EQ(served.format(), QImage::Format_ARGB32_Premultiplied);
  // The page is opaque white, and premultiplying by full alpha changes no colour value, so the
  // pixels can be compared exactly.
  EXPECT_EQ(served.pixel(3, 4), page.pixel(3, 4));

  // A copy of another size belongs to another page: the page is served.
  QImage next(60, 70, QImage::Format_RGBA8888);
  next.fill(Qt::gray);
  // `served` is still the 40x50 copy of the previous page, while `next` is 60x70.
  side.set_page_image_data(next, served);
  served = provider.requestImage(side.page_image().path().mid(1), &size, {});
  EXPECT_EQ(size, QSize(60, 70));
  EXPECT_EQ(served.format(), QImage::Format_RGBA8888);
  // The rejected copy is not kept either, so a record read back cannot pair the new page with the
  // old drawing copy.
  EXPECT_TRUE(side.record().page_display_image.isNull());
}

}  // namespace marlpdf::ui
