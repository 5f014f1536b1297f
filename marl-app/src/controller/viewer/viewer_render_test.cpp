// Putting pages on a viewer side through the real interactive worker and
// generated PDFs: the frame, the render cache and its staleness, failures,
// the outline; and the rules behind them (resolution, cache bounds, the
// OCR word marks, the focused match, the outline entry of a page); and the
// side handlers that move a side to another page, zoom it or filter its
// contents.

#include "controller/viewer/viewer_render.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QGuiApplication>
#include <QWindow>
#include <fstream>
#include <map>

#include "controller/search/search_memory.h"
#include "controller/viewer/preview_highlights.h"
#include "controller/viewer/selection.h"
#include "controller/viewer/viewer_handlers.h"
#include "runtime/logging.h"
#include "testing/controller_fixture.h"
#include "testing/indexed_library.h"
#include "testing/log_capture.h"
#include "testing/mapped_memory.h"
#include "testing/pdf_fixtures.h"
#include "testing/qt/run_until.h"
#include "testing/temp_dir.h"
#include "testing/texlive_docs.h"
#include "testing/viewer_side_fixture.h"
#include "ui/api/app_window_api.h"
#include "worker/worker_pool.h"

namespace marlpdf::controller {
namespace {

namespace records = marl_core::records;
using marl_testing::run_until;

using ViewerRender = marl_testing::ViewerSideFixture;

TEST_F(ViewerRender, APageWithItsMatchesSizeAndSection) {
  const auto path = manual("relay.pdf", "Coil resistance 400 ohm");
  h().search->with([](SearchState& s) { s.query = "relay"; });
  ASSERT_TRUE(show(request(path, 7, 2)));
  const ui::ViewerSideRecord r = api_->side(0)->record();
  EXPECT_TRUE(r.open);
  EXPECT_EQ(r.page, 2);
  EXPECT_EQ(r.page_count, 3);
  EXPECT_FLOAT_EQ(r.page_width, 612 * 96 / 72.0f);
  EXPECT_FLOAT_EQ(r.page_height, 792 * 96 / 72.0f);
  EXPECT_FALSE(r.page_image.isNull());
  EXPECT_EQ(r.page_image.format(), QImage::Format_RGBA8888);
  // Fit mode renders at 150 dpi within 2200 px.
  EXPECT_EQ(std::max(r.page_image.width(), r.page_image.height()), 1650);
  ASSERT_EQ(r.match_rects.size(), 1u) << "\"Relay life\" on page 2";
  EXPECT_GT(r.match_rects[0].w, 0);
  EXPECT_LT(r.match_rects[0].y, 0.2f);

  // The outline arrives after the frame; the page lies in "Ratings › Contacts".
  ASSERT_TRUE(run_until([&] { return api_->side(0)->has_outline(); }));
  const ui::ViewerSideRecord with_outline = api_->side(0)->record();
  ASSERT_EQ(with_outline.outline_rows.size(), 3u);
  EXPECT_EQ(with_outline.outline_rows[2].title, "Contacts");
  EXPECT_EQ(with_outline.outline_rows[2].depth, 1);
  EXPECT_EQ(with_outline.current_outline_index, 2);
  EXPECT_EQ(with_outline.current_row, 2);
  EXPECT_EQ(with_outline.subtitle, "Ratings › Contacts");
}

// A pasted passage of many distinct words still opens its page: the marks
// sent with the render are cut to what one request takes, and the page's
// own word is marked.
TEST_F(ViewerRender, AQueryOfManyDistinctWordsOpensItsPageWithMarks) {
  const auto path = manual("long_query.pdf", "Coil resistance 400 ohm");
  std::string query = "relay";
  for (int i = 0; i < 600; ++i) {
    std::string word = "qx";
    for (int n = i, k = 0; k < 6; ++k, n /= 26) word += static_cast<char>('a' + n % 26);
    query += " " + word;
  }
  h().search->with([&](SearchState& s) { s.query = query; });
  const int toasts = api_->toast_serial();
  ASSERT_TRUE(show(request(path, 7, 2)));
  EXPECT_EQ(api_->toast_serial(), toasts) << api_->toast_text().toStdString();
  const ui::ViewerSideRecord r = api_->side(0)->record();
  EXPECT_TRUE(r.open);
  EXPECT_FALSE(r.page_image.isNull());
  EXPECT_EQ(r.match_rects.size(), 1u) << "\"Relay life\" on page 2";
}

// A frame is where the viewer's memory grows: each one is a checkpoint of
// the working set in the log.
TEST_F(ViewerRender, AShownFrameIsAMemoryCheckpoint) {
  const auto path = manual("memory.pdf", "Coil resistance 400 ohm");
  marl_testing::LogCapture log("marl_core::mem");
  marl_core::runtime::logger_for("marl_core::mem")->set_level(spdlog::level::info);
  // The working set moves well past a checkpoint's step before the frame.
  std::vector<char> ballast(64u << 20);
  for (std::size_t i = 0; i < ballast.size(); i += 4096) ballast[i] = 1;
  ASSERT_TRUE(show(request(path, 7, 1)));
  EXPECT_EQ(log.count("info rss preview frame: "), 1) << ::testing::PrintToString(log.lines());
}

// A page is rendered for the screen its window is on: a window on a second
// screen of pixel ratio 2 gets twice the dots of one on the primary screen
// of ratio 1. Two offscreen screens, side by side.
TEST(ViewerRenderScale, IsTheWindowsDevicePixelRatio) {
  marl_testing::TempDir dir;
  const std::filesystem::path config = dir / "screens.json";
  std::ofstream(config) << R"({"screens": [
      {"name": "primary", "x": 0, "y": 0, "width": 800, "height": 600, "dpr": 1},
      {"name": "sharp", "x": 800, "y": 0, "width": 800, "height": 600, "dpr": 2}]})";
  const std::string platform = "offscreen:configfile=" + config.string();
  std::vector<std::string> args = {"marlpdf", "-platform", platform};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());
  QGuiApplication app(argc, argv.data());
  ASSERT_EQ(QGuiApplication::screens().size(), 2);

  ui::AppWindowApi api;
  api.side(0)->write_fit(false);
  api.side(0)->write_zoom(1.0f);
  ControllerHandle h;
  for (int screen : {0, 1}) {
    SCOPED_TRACE(screen);
    QWindow window;
    window.setScreen(QGuiApplication::screens().at(screen));
    PageRenderTasks tasks{QPointer<QWindow>(&window)};
    // 100 % of 96 dpi times the ratio, in steps of 25 dpi.
    EXPECT_EQ(tasks.side_zoom(h, api, 0, 0).resolution, screen == 0 ? 100u : 200u);
  }
}

// 数式を垂直方向に揃える, "aligning formulae vertically".
constexpr const char* kPhrase =
    "\u6570\u5F0F\u3092\u5782\u76F4\u65B9\u5411\u306B\u63C3\u3048\u308B";

// A phrase searched in the window: the one card's page rows, by page.
class PhraseSearch : public marl_testing::ControllerFixture {
 protected:
  std::map<int, ui::CardPageRow> search_phrase(const char* phrase = kPhrase) {
    api_->run_search_for_text(QString::fromUtf8(phrase));
    EXPECT_TRUE(run_until([&] { return api_->has_results(); }));
    const auto cards = api_->result_cards()->rows();
    EXPECT_EQ(cards.size(), 1u);
    std::map<int, ui::CardPageRow> rows;
    for (const auto& card : cards)
      for (const auto& row : card.pages) rows[row.page] = row;
    return rows;
  }
  // Opens a page row on side 0; its record once shown.
  ui::ViewerSideRecord open(const ui::CardPageRow& row) {
    emit api_->open_page_hit(row.file_id, row.page);
    EXPECT_TRUE(run_until([&] { return api_->side(0)->open(); }));
    return api_->side(0)->record();
  }
};

// A CJK phrase searched in the window and opened from its hit: the page
// marks the phrase where it stands, once, not every page character that
// also occurs in it (を, に, る, 方 and 向 stand alone on the next line).
class CjkHit : public PhraseSearch {
 protected:
  void SetUp() override {
    using marl_testing::glyphs_of;
    marl_testing::PageSpec page;
    page.texts.push_back({72, 720, 14, "3.5"});
    page.texts.push_back({.x = 100, .y = 720, .size = 14, .glyphs = glyphs_of(kPhrase)});
    // 行列を出力するには方向: を, る, に, 方 and 向 of the phrase again.
    const std::string line = "\u884C\u5217\u3092\u51FA\u529B\u3059\u308B\u306B\u306F\u65B9\u5411";
    page.texts.push_back({.x = 72, .y = 690, .size = 12, .glyphs = glyphs_of(line)});
    marl_testing::LibraryPdf pdf{"jshort.pdf", {}};
    pdf.doc.pages.push_back(page);
    home_.write_settings([](auto& s) { s.check_updates = false; });
    ASSERT_EQ(home_.index_library({pdf}), 1);
    start();
  }
};

TEST_F(CjkHit, ThePhraseIsMarkedWhereItStands) {
  auto rows = search_phrase();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[1].missing.isEmpty()) << rows[1].missing.toStdString();
  const ui::ViewerSideRecord r = open(rows[1]);
  ASSERT_EQ(r.match_rects.size(), 1u);
  EXPECT_NEAR(r.match_rects[0].x, 100 / 612.0f, 0.01f);
  EXPECT_GT(r.match_rects[0].w, 77 / 612.0f) << "the whole phrase: eleven glyphs over 7 pt wide";
  EXPECT_LT(r.match_rects[0].y, 80 / 792.0f);
}

// Words with a letter drawn as a bare letter and a separate accent glyph
// (as TeX draws "ö" with its old font encodings), searched in the window as
// typed: each is found, its snippet reads it whole, and the page opened from
// the hit marks it once.
class AccentsApartHit : public PhraseSearch {
 protected:
  void SetUp() override {
    marl_testing::LibraryPdf pdf{"accents.pdf", {}};
    pdf.doc.pages.push_back(marl_testing::accents_apart_page());
    home_.write_settings([](auto& s) { s.check_updates = false; });
    ASSERT_EQ(home_.index_library({pdf}), 1);
    start();
  }
};

TEST_F(AccentsApartHit, IsFoundAsTypedAndMarkedOnce) {
  for (const char* word :
       {"gar\u00e7on", "je\u015bli", "caf\u00e9", "pro\u015bba", "Sch\u00f6pf"}) {
    SCOPED_TRACE(word);
    auto rows = search_phrase(word);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[1].snippet.contains(QString::fromUtf8(word))) << rows[1].snippet.toStdString();
  }
  const ui::ViewerSideRecord r = open(search_phrase("Sch\u00f6pf")[1]);
  ASSERT_EQ(r.match_rects.size(), 1u);
  EXPECT_LT(r.match_rects[0].y, 80 / 792.0f);
}

// The same on the page the fault was seen on, where Debian's
// texlive-lang-japanese is installed: jlshort.pdf's heading 3.5 on page 57,
// and page 58, which holds the phrase in its section heading only.
class RealCjkHit : public PhraseSearch {
 protected:
  void SetUp() override {
    const auto pdf = marl_testing::texlive_doc("latex/lshort-japanese/jlshort.pdf");
    if (!pdf) GTEST_SKIP() << "texlive-lang-japanese is not installed";
    std::filesystem::copy_file(*pdf, home_.library() / "jlshort.pdf");
    home_.write_settings([](auto& s) { s.check_updates = false; });
    ASSERT_EQ(marl_testing::index_folders({home_.library()},
                                          marl_core::appdata::index_db_path(home_.dirs())),
              1);
    start();
  }
};

TEST_F(RealCjkHit, JlshortPages57And58) {
  auto rows = search_phrase();
  ASSERT_TRUE(rows.contains(57) && rows.contains(58));
  for (const auto& [page, row] : rows) {
    SCOPED_TRACE(page);
    EXPECT_TRUE(row.missing.isEmpty()) << row.missing.toStdString();
    EXPECT_FALSE(row.snippet.isEmpty());
  }
  EXPECT_EQ(rows[57].snippet_dark.count("<b>"), 1) << rows[57].snippet_dark.toStdString();
  EXPECT_TRUE(rows[57].snippet_dark.contains(QString::fromUtf8(kPhrase) + "</font></b>"));
  const ui::ViewerSideRecord r = open(rows[57]);
  ASSERT_EQ(r.match_rects.size(), 1u) << "heading 3.5 alone";
  EXPECT_GT(r.match_rects[0].w, 0.2f);
}

TEST_F(ViewerRender, TheCacheAnswersUntilTheFileChanges) {
  const auto path = manual("cached.pdf", "short");
  ASSERT_TRUE(show(request(path, 3, 1)));
  EXPECT_EQ(tasks_->renders_sent(), 1u);
  const qint64 first = api_->side(0)->page_image_data().cacheKey();

  // The same page at the same zoom: no second Render, the same image.
  ASSERT_TRUE(show(request(path, 3, 1)));
  EXPECT_EQ(tasks_->renders_sent(), 1u);
  EXPECT_EQ(api_->side(0)->page_image_data().cacheKey(), first);

  // Rewritten on disk (another size): rendered again.
  manual("cached.pdf", "a longer second line than before");
  ASSERT_TRUE(show(request(path, 3, 1)));
  EXPECT_EQ(tasks_->renders_sent(), 2u);
  EXPECT_EQ(h().viewer->with([](const ViewerState& v) { return v.render_cache.size(); }), 2u)
      << "the stale entry ages out like any other";
}

// The render cache entry of `page`, copied under the viewer's lock.
RenderCacheEntry cached_entry(const ControllerHandle& h, int page) {
  return h.viewer->with([&](const ViewerState& v) {
    for (const auto& e : v.render_cache)
      if (e.key.page == page) return e;
    return RenderCacheEntry{};
  });
}

TEST_F(ViewerRender, ARenderNoSideShowsIsPackedAndComesBackWithoutANewRender) {
  const auto path = manual("packed.pdf", "Coil resistance 400 ohm");
  ASSERT_TRUE(show(request(path, 3, 1)));
  const QImage first = api_->side(0)->record().page_image.copy();
  ASSERT_TRUE(show(request(path, 3, 2)));
  ASSERT_EQ(tasks_->renders_sent(), 2u);

  pack_unshown_renders(h());
  const RenderCacheEntry left = cached_entry(h(), 1);
  ASSERT_FALSE(left.page) << "page 1, which no side shows, is still held unpacked";
  ASSERT_TRUE(left.packed);
  EXPECT_EQ(left.packed->rgba_bytes, static_cast<std::size_t>(first.sizeInBytes()));
  EXPECT_LT(left.packed->deflated.size(), first.sizeInBytes() / 10);
  EXPECT_EQ(render_cache_bytes(left), static_cast<std::size_t>(first.sizeInBytes()))
      << "the cache's byte cap counts a packed render as it was";
  const RenderCacheEntry shown = cached_entry(h(), 2);
  EXPECT_TRUE(shown.page) << "the page side 0 shows stays as it is";
  EXPECT_FALSE(shown.packed);

  // Back to page 1: the same pixels, unpacked, with no second Render.
  ASSERT_TRUE(show(request(path, 3, 1)));
  EXPECT_EQ(tasks_->renders_sent(), 2u);
  const ui::ViewerSideRecord r = api_->side(0)->record();
  EXPECT_EQ(r.page_image, first);
  EXPECT_FLOAT_EQ(r.page_width, 612 * 96 / 72.0f) << "the page size comes back with the pixels";
  EXPECT_EQ(r.page_count, 3);
  const RenderCacheEntry back = cached_entry(h(), 1);
  EXPECT_TRUE(back.page);
  EXPECT_FALSE(back.packed);
  EXPECT_EQ(h().viewer->with([](const ViewerState& v) { return v.render_cache.front().key.page; }),
            1);
}

int cache_used_bytes(marl_core::db::Connection& conn) {
  int used = 0;
  int high = 0;
  sqlite3_db_status(conn.raw(), SQLITE_DBSTATUS_CACHE_USED, &used, &high, 0);
  return used;
}

TEST_F(ViewerRender, OnceTheSearchesAreDoneEveryConnectionGivesBackItsPagesAndUnshownRendersArePacked) {
  const auto path = manual("idle.pdf", "Coil resistance 400 ohm");
  ASSERT_TRUE(show(request(path, 3, 1)));
  ASSERT_TRUE(show(request(path, 3, 2)));
  const auto index = marl_core::appdata::index_db_path(home_.dirs());
  // The pages in the file itself, where the readers map them (not in the log).
  h().index_db->with([](marl_core::db::Connection& conn) {
    ASSERT_TRUE(conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)"));
  });
  const auto read = [](marl_core::db::Connection& conn) {
    auto stmt = conn.prepare("SELECT count(*) FROM sqlite_master, files");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->step());
  };
  for (const auto& reader : {h().search_db, h().lookup_db, h().chunk_db}) {
    const std::uint64_t before = marl_testing::mapped_resident_bytes(index);
    reader->with(read);
    EXPECT_GT(marl_testing::mapped_resident_bytes(index), before) << "each reader maps the index";
  }
  const int writer_cache = h().index_db->with([&](marl_core::db::Connection& conn) {
    read(conn);
    return cache_used_bytes(conn);
  });
  ASSERT_GT(writer_cache, 0);

  give_back_search_memory(h());
  EXPECT_EQ(marl_testing::mapped_resident_bytes(index), 0u)
      << "the readers still hold pages of the index mapped";
  for (const auto& reader : {h().search_db, h().lookup_db, h().chunk_db})
    EXPECT_LT(reader->with(cache_used_bytes), 64 * 1024);
  EXPECT_LT(h().index_db->with(cache_used_bytes), writer_cache);
  EXPECT_TRUE(run_until([&] { return cached_entry(h(), 1).packed != nullptr; }))
      << "the render of page 1, which no side shows, is still held unpacked";
  EXPECT_TRUE(cached_entry(h(), 2).page);
  // The readers read on as before.
  for (const auto& reader : {h().search_db, h().lookup_db, h().chunk_db}) reader->with(read);
}

TEST_F(ViewerRender, AFailedRenderEmptiesTheSide) {
  const auto good = manual("good.pdf", "fine");
  h().search->with([](SearchState& s) { s.query = "relay"; });
  ASSERT_TRUE(show(request(good, 1, 1)));
  ASSERT_FALSE(api_->side(0)->record().match_rects.empty());

  const auto broken = marl_testing::write_not_a_pdf(home_.library() / "broken.pdf");
  ui::ViewerSideRecord shown = api_->side(0)->record();
  shown.open = true;
  api_->side(0)->assign(shown);
  const int toasts = api_->toast_serial();
  open_page_in_viewer(h(), *api_, 0, request(broken, 2, 1));
  ASSERT_TRUE(run_until([&] { return api_->toast_serial() != toasts; }));
  EXPECT_TRUE(api_->toast_text().startsWith("Preview failed: "))
      << api_->toast_text().toStdString();
  ASSERT_TRUE(run_until([&] { return !api_->side(0)->open(); }));
  EXPECT_TRUE(api_->side(0)->record().match_rects.empty());
  EXPECT_TRUE(api_->side(0)->render_failed()) << "the side says that its page failed";
  EXPECT_FALSE(api_->side(0)->loading());

  // "Try again" opens the page anew: the side waits for it, and shows it.
  manual("broken.pdf", "mended");
  emit api_->go_to_page(0, 1);
  EXPECT_TRUE(api_->side(0)->loading());
  EXPECT_FALSE(api_->side(0)->render_failed());
  ASSERT_TRUE(run_until([&] { return api_->side(0)->open(); }));
  EXPECT_FALSE(api_->side(0)->loading());
  EXPECT_FALSE(api_->side(0)->render_failed());
}

// Until another file's page comes, a side shows neither the page, nor the
// matches, of the file it showed before: it says that the page is loading.
// Another page of the same file keeps the one shown until the new one comes.
TEST_F(ViewerRender, AnotherFilesPageIsNeverShownUnderTheNewTitle) {
  const auto a = manual("alpha.pdf", "Coil resistance 400 ohm");
  const auto b = manual("beta.pdf", "Coil resistance 200 ohm");
  h().search->with([](SearchState& s) { s.query = "relay"; });
  ASSERT_TRUE(show(request(a, 7, 1)));
  ASSERT_FALSE(api_->side(0)->record().match_rects.empty());

  auto release = hold_pool();
  open_page_in_viewer(h(), *api_, 0, request(b, 8, 1));
  ui::ViewerSideRecord waiting = api_->side(0)->record();
  EXPECT_EQ(waiting.title, "beta.pdf");
  EXPECT_FALSE(waiting.open) << "alpha's page is not shown under beta's title";
  EXPECT_TRUE(waiting.loading);
  EXPECT_TRUE(waiting.match_rects.empty());
  EXPECT_TRUE(waiting.page_image.isNull());
  release();
  ASSERT_TRUE(run_until([&] { return api_->side(0)->open(); }));
  EXPECT_FALSE(api_->side(0)->loading());

  release = hold_pool();
  open_page_in_viewer(h(), *api_, 0, request(b, 8, 2));
  waiting = api_->side(0)->record();
  EXPECT_TRUE(waiting.open) << "the same file's page stays until the next comes";
  EXPECT_FALSE(waiting.loading);
  release();
  ASSERT_TRUE(run_until([&] { return api_->side(0)->open() && api_->side(0)->page() == 2; }));
}

// Files that wait for their ids (pins after "Delete index", all with id -1)
// are told apart by path in everything a side keeps: the page on screen
// (whose words are read for each new file), and the outline, even when the
// first file's outline is read after the second file was opened.
TEST_F(ViewerRender, FilesWaitingForTheirIdsAreToldApartByPath) {
  const auto a = manual("alpha.pdf", "Coil resistance 400 ohm");
  marl_testing::DocSpec doc;
  doc.pages = {marl_testing::text_page({"Wiring overview"}),
               marl_testing::text_page({"Terminal block layout, torque values and wire gauges"}),
               marl_testing::text_page({"Appendix"})};
  doc.outline = {{"Preface", 1, false, {}}, {"Wiring", 2, false, {}}};
  const auto b = marl_testing::write_pdf(home_.library() / "beta.pdf", doc);

  const auto words_of = [&](const std::filesystem::path& path, int page) {
    auto words =
        marl_core::worker::request_page_words(*h().workers, path, static_cast<std::uint32_t>(page));
    EXPECT_TRUE(words) << words.error().message;
    return words ? *words : std::vector<records::OcrWordBox>{};
  };
  const auto centre_x = [](const records::OcrWordBox& w) { return (w.rect.x0 + w.rect.x1) / 2; };
  const auto centre_y = [](const records::OcrWordBox& w) { return (w.rect.y0 + w.rect.y1) / 2; };
  // A word of beta's page 2 where alpha's page 2 has none.
  const auto a_words = words_of(a, 2);
  const auto b_words = words_of(b, 2);
  ASSERT_FALSE(a_words.empty());
  std::optional<records::OcrWordBox> beta_only;
  for (const auto& w : b_words) {
    const bool on_alpha = std::ranges::any_of(a_words, [&](const records::OcrWordBox& o) {
      const float t = 0.25f * (o.rect.y1 - o.rect.y0);
      return o.rect.x0 - t <= centre_x(w) && centre_x(w) <= o.rect.x1 + t &&
             o.rect.y0 - t <= centre_y(w) && centre_y(w) <= o.rect.y1 + t;
    });
    if (!on_alpha) beta_only = w;
  }
  ASSERT_TRUE(beta_only);

  ASSERT_TRUE(show(request(a, -1, 2)));
  ASSERT_TRUE(run_until([&] {
    return stage::hit_test_selection(h(), 0, centre_x(a_words[0]), centre_y(a_words[0]));
  }));
  ASSERT_TRUE(show(request(b, -1, 2)));
  EXPECT_TRUE(run_until([&] {
    return stage::hit_test_selection(h(), 0, centre_x(*beta_only), centre_y(*beta_only));
  })) << "beta's words are read, though alpha's page 2 had the same id and page";

  // Alpha's page 2 is in the render cache: its outline is asked for at once,
  // before beta's new page is rendered.
  auto release = hold_pool();
  open_page_in_viewer(h(), *api_, 0, request(a, -1, 2));
  open_page_in_viewer(h(), *api_, 0, request(b, -1, 3));
  release();
  const auto beta_contents = [&] {
    const ui::ViewerSideRecord r = api_->side(0)->record();
    return r.open && r.page == 3 && r.outline_rows.size() == 2 &&
           r.outline_rows[0].title == "Preface" && r.subtitle == "Wiring";
  };
  EXPECT_TRUE(run_until(beta_contents)) << "beta's contents and section, not alpha's";
  run_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(beta_contents()) << "alpha's outline, read late, does not replace beta's";
}

TEST_F(ViewerRender, ASideThatMovedOnSendsNothingAndShowsNoFailure) {
  const auto good = manual("next.pdf", "fine");
  const auto broken = marl_testing::write_not_a_pdf(home_.library() / "broken.pdf");
  const int toasts = api_->toast_serial();
  // Both opens happen before the first task runs: the first is dropped
  // before it reaches the worker.
  const auto release = hold_pool();
  open_page_in_viewer(h(), *api_, 0, request(broken, 2, 1));
  open_page_in_viewer(h(), *api_, 0, request(good, 1, 3));
  release();
  ASSERT_TRUE(run_until([&] { return api_->side(0)->open(); }));
  EXPECT_EQ(api_->side(0)->page(), 3);
  EXPECT_EQ(tasks_->renders_sent(), 1u);
  run_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(api_->toast_serial(), toasts);
}

TEST_F(ViewerRender, RendersWaitingForTheWorkerAreDroppedOnceTheSideMovedOn) {
  const auto path = manual("flip.pdf", "flip");
  const int toasts = api_->toast_serial();
  {
    // While another render holds the worker, the side steps over pages 1
    // and 2: their renders wait for their turn and are never sent.
    std::lock_guard busy(tasks_->counters().render_turn);
    for (int page = 1; page <= 3; ++page)
      open_page_in_viewer(h(), *api_, 0, request(path, 9, page));
  }
  ASSERT_TRUE(run_until([&] { return api_->side(0)->open(); }));
  EXPECT_EQ(api_->side(0)->page(), 3);
  EXPECT_EQ(tasks_->renders_sent(), 1u);
  EXPECT_EQ(api_->toast_serial(), toasts);
}

TEST_F(ViewerRender, PageHandlersClampAndKeepOrDropTheHitWords) {
  const auto path = manual("pages.pdf", "three pages");
  ViewerPageRequest first = request(path, 4, 2);
  first.highlight_words = std::vector<records::OcrWordBox>{{"Relay", {0.1f, 0.1f, 0.2f, 0.12f}}};
  ASSERT_TRUE(show(first));
  const auto shown = [&] { return take_viewer_side_page(h(), 0); };

  // A step keeps the words; a step past either end does nothing.
  on_step_page(h(), *api_, 0, 1);
  EXPECT_EQ(shown()->page, 3);
  EXPECT_TRUE(shown()->highlight_words);
  ASSERT_TRUE(run_until([&] { return api_->side(0)->page() == 3 && api_->side(0)->open(); }));
  const auto number = h().side_requests->current(0);
  on_step_page(h(), *api_, 0, 1);
  EXPECT_EQ(h().side_requests->current(0), number);

  // Go to page clamps into the document and drops the words.
  struct Row {
    int asked, opened;
  };
  for (const Row row : {Row{0, 1}, Row{-5, 1}, Row{1, 1}, Row{999, 3}}) {
    on_go_to_page(h(), *api_, 0, row.asked);
    EXPECT_EQ(shown()->page, row.opened) << row.asked;
    EXPECT_FALSE(shown()->highlight_words);
  }
  // The page already shown opens again.
  const auto before = h().side_requests->current(0);
  on_go_to_page(h(), *api_, 0, 3);
  EXPECT_EQ(h().side_requests->current(0), before + 1);
  on_step_page(h(), *api_, 1, -1);  // side 1 shows nothing
  EXPECT_EQ(h().side_requests->current(1), 0u);
}

TEST_F(ViewerRender, ContentsFilterKeepsTheCurrentEntryWhenListed) {
  const auto path = manual("outline.pdf", "outline");
  ASSERT_TRUE(show(request(path, 5, 2)));
  ASSERT_TRUE(run_until([&] { return api_->side(0)->has_outline(); }));
  on_filter_contents(h(), *api_, 0, "CONTACTS");
  ui::ViewerSideRecord r = api_->side(0)->record();
  ASSERT_EQ(r.outline_rows.size(), 1u);
  EXPECT_EQ(r.outline_rows[0].outline_index, 2);
  EXPECT_EQ(r.current_row, 0);
  on_filter_contents(h(), *api_, 0, "basics");
  EXPECT_EQ(api_->side(0)->record().current_row, -1);
  on_filter_contents(h(), *api_, 0, "  ");
  r = api_->side(0)->record();
  EXPECT_EQ(r.outline_rows.size(), 3u);
  EXPECT_EQ(r.current_row, 2);
}

TEST_F(ViewerRender, ZoomRendersOnlyWhenTheBitmapIsTooCoarse) {
  const auto path = manual("zoom.pdf", "zoom");
  ASSERT_TRUE(show(request(path, 6, 1)));  // fit: 150 dpi, 1650 px
  ASSERT_EQ(tasks_->renders_sent(), 1u);
  const auto number = h().side_requests->current(0);
  // 100 % needs 100 dpi: the bitmap on screen is fine.
  api_->side(0)->write_fit(false);
  api_->side(0)->write_zoom(1.0f);
  on_zoom_viewer_side(h(), *api_, 0, 1.0f);
  EXPECT_EQ(h().side_requests->current(0), number);
  // 300 % needs 300 dpi.
  api_->side(0)->write_zoom(3.0f);
  on_zoom_viewer_side(h(), *api_, 0, 3.0f);
  EXPECT_EQ(h().side_requests->current(0), number + 1);
  ASSERT_TRUE(run_until([&] { return tasks_->renders_sent() == 2u && api_->side(0)->open(); }));
  ASSERT_TRUE(run_until([&] { return api_->side(0)->page_image_data().height() == 3300; }));
  // A second report at the same zoom while nothing changed: nothing more.
  on_zoom_viewer_side(h(), *api_, 0, 3.0f);
  EXPECT_EQ(h().side_requests->current(0), number + 1);
}

TEST_F(ViewerRender, ASwapMovesTheDocumentToTheOtherSide) {
  const auto path = manual("swap.pdf", "swap");
  ASSERT_TRUE(show(request(path, 8, 2)));
  const auto number = h().side_requests->current(0);
  on_swap_viewer_sides(h(), *api_);
  EXPECT_FALSE(api_->side(0)->open()) << "side 0 shows what side 1 showed: nothing";
  EXPECT_GT(h().side_requests->current(0), number) << "late results for side 0 are dropped";
  EXPECT_EQ(api_->side(1)->page(), 2);
  EXPECT_FALSE(take_viewer_side_page(h(), 0));
  EXPECT_EQ(take_viewer_side_page(h(), 1)->file_id, 8);
  // Side 1 renders again and reads its words for the hit test.
  ASSERT_TRUE(run_until([&] { return stage::hit_test_selection(h(), 1, 0.15f, 0.087f); }));
  EXPECT_TRUE(api_->side(1)->open());
}

TEST_F(ViewerRender, EmptyPathsAreNeitherOpenedNorRevealed) {
  const int toasts = api_->toast_serial();
  on_open_file_in_viewer(h(), *api_, QString(), 2);
  on_show_file_in_folder(h(), *api_, QString());
  run_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(api_->toast_serial(), toasts);
  EXPECT_EQ(api_->duplicate_copies()->rowCount(), 0);
}

TEST(ViewerRenderRules, Resolution) {
  struct Row {
    bool fit;
    float zoom;
    double scale;
    float page_max_pts;
    std::uint32_t dpi;
    float max_px;
  };
  const Row rows[] = {
      {true, 3.0f, 2.0, 792, 150, 2200},    // fit: whatever the zoom
      {false, 1.0f, 1.5, 0, 150, 5120},     // ceil(144 / 25) x 25
      {false, 4.0f, 4.0, 792, 466, 5120},   // capped by the page: ceil(368640 / 792)
      {false, 4.0f, 4.0, 0, 1200, 5120},    // 1536 wanted
      {false, 2.0f, 1.0, 2000, 185, 5120},  // 200 wanted, the page caps at 185
      {false, 0.01f, 1.0, 0, 25, 5120},     // zoom counts as 0.05: 4.8 -> 25
      {false, 1.0f, 0.25, 0, 50, 5120},     // scale counts as 0.5: 48 -> 50
  };
  for (const Row& row : rows) {
    const SideZoom z = side_render_resolution(row.fit, row.zoom, row.scale, row.page_max_pts);
    EXPECT_EQ(z.resolution, row.dpi) << row.zoom << " " << row.scale << " " << row.page_max_pts;
    EXPECT_EQ(z.figure, row.max_px);
  }
}

RenderCacheEntry entry(int page, int width, int height) {
  auto rendered = std::make_shared<RenderedPage>();
  rendered->image = QImage(width, height, QImage::Format_RGBA8888);
  RenderCacheEntry e;
  e.key.path = "/docs/a.pdf";
  e.key.page = page;
  e.page = rendered;
  return e;
}

TEST(ViewerRenderRules, CacheBounds) {
  std::vector<RenderCacheEntry> cache;
  for (int page = 1; page <= 17; ++page) insert_render(cache, entry(page, 10, 10));
  ASSERT_EQ(cache.size(), 16u);
  EXPECT_EQ(cache.front().key.page, 17);
  EXPECT_EQ(cache.back().key.page, 2);

  // The same key again replaces its entry and moves it to the front.
  insert_render(cache, entry(5, 10, 10));
  EXPECT_EQ(cache.size(), 16u);
  EXPECT_EQ(cache.front().key.page, 5);

  // 50 MiB pages: the newest two fit in 128 MiB.
  for (int page = 20; page < 23; ++page) insert_render(cache, entry(page, 3625, 3616));
  EXPECT_EQ(cache.size(), 2u);
  // A single render over the bound stays alone.
  insert_render(cache, entry(30, 6000, 6000));
  ASSERT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.front().key.page, 30);

  // Paths compare byte for byte: a backslash is part of a Linux file name.
  std::vector<RenderCacheEntry> paths;
  RenderCacheEntry a = entry(1, 1, 1), b = entry(1, 1, 1);
  a.key.path = "/docs/x\\y.pdf";
  b.key.path = "/docs/x/y.pdf";
  insert_render(paths, a);
  insert_render(paths, b);
  EXPECT_EQ(paths.size(), 2u);
}

TEST(ViewerRenderRules, OcrWordMarks) {
  const auto box = [](std::string text, float x0, float y0, float x1, float y1) {
    return records::OcrWordBox{std::move(text), {x0, y0, x1, y1}};
  };
  // A 1000 x 1000 image.
  const std::vector<records::OcrWordBox> words = {
      box("Relay", 0.10f, 0.10f, 0.15f, 0.12f),     // 50 x 20: plausible
      box("coil", 0.20f, 0.10f, 0.24f, 0.12f),      // 40 x 20
      box("relay", 0.10f, 0.50f, 0.11f, 0.60f),     // 10 x 100: 10 / 5 letters, fine
      box("relays", 0.30f, 0.30f, 0.36f, 0.31f),    // 60 x 10: 6 / 6 letters, fine
      box("Relay", 0.00f, 0.00f, 0.90f, 0.30f),     // shorter side 300 > 250: a picture
      box("relaying", 0.40f, 0.40f, 0.41f, 0.41f),  // 10 x 10: 1 / 8 letters < 0.15
  };
  const auto marked = match_ocr_words({"relay"}, words, 1000, 1000, false);
  ASSERT_EQ(marked.size(), 3u);
  EXPECT_EQ(marked[0], words[0].rect);
  EXPECT_EQ(marked[1], words[2].rect);
  EXPECT_EQ(marked[2], words[3].rect);

  // A two-word term marks the run; case counts when asked.
  const auto run = match_ocr_words({"relay coil"}, words, 1000, 1000, false);
  ASSERT_GE(run.size(), 2u);
  EXPECT_EQ(run[0], words[0].rect);
  EXPECT_EQ(run[1], words[1].rect);
  EXPECT_EQ(match_ocr_words({"Relay"}, words, 1000, 1000, true).size(), 1u);
}

// A word hyphenated at a line end is one word of the stored text: a search
// for it, or for a phrase over it, marks both its parts.
TEST(ViewerRenderRules, OcrWordMarksOfAWordHyphenatedAtALineEnd) {
  const auto box = [](std::string text, float x0, float y0, float x1, float y1) {
    return records::OcrWordBox{std::move(text), {x0, y0, x1, y1}};
  };
  const std::vector<records::OcrWordBox> words = {
      box("Concrete", 0.10f, 0.10f, 0.18f, 0.12f), box("Math-", 0.19f, 0.10f, 0.24f, 0.12f),
      box("ematics", 0.10f, 0.13f, 0.17f, 0.15f),  box("is", 0.18f, 0.13f, 0.20f, 0.15f),
      box("a", 0.21f, 0.13f, 0.22f, 0.15f),        box("book", 0.23f, 0.13f, 0.27f, 0.15f),
  };
  const std::vector<records::NormRect> parts = {words[1].rect, words[2].rect};
  EXPECT_EQ(match_ocr_words({"mathematics"}, words, 1000, 1000, false), parts);
  EXPECT_EQ(match_ocr_words({"Mathematics"}, words, 1000, 1000, true), parts);
  EXPECT_EQ(match_ocr_words({"concrete mathematics is"}, words, 1000, 1000, false),
            (std::vector<records::NormRect>{words[0].rect, words[1].rect, words[2].rect,
                                            words[3].rect}));
}

TEST(ViewerRenderRules, FocusedMatchAndOutlineEntry) {
  std::vector<records::NormRect> rects = {{0.1f, 0.1f, 0.2f, 0.2f}, {0.5f, 0.5f, 0.6f, 0.6f}};
  EXPECT_FALSE(bring_rect_to_front(rects, {0.15f, 0.15f, 0.3f, 0.3f}));
  EXPECT_TRUE(bring_rect_to_front(rects, {0.6f, 0.6f, 0.7f, 0.7f})) << "touching an edge counts";
  EXPECT_EQ(rects[0].x0, 0.5f);
  EXPECT_TRUE(bring_rect_to_front(rects, {0.8f, 0.8f, 0.9f, 0.9f}));
  EXPECT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0].x0, 0.8f);
  std::vector<records::NormRect> none;
  EXPECT_TRUE(bring_rect_to_front(none, {0, 0, 1, 1}));

  const std::vector<records::OutlineEntry> outline = {
      {"a", 1, 0}, {"b", 3, 0}, {"c", 3, 1}, {"d", 7, 0}};
  EXPECT_EQ(outline_entry_for_page(outline, 5), 2u);
  EXPECT_EQ(outline_entry_for_page(outline, 0), std::nullopt);
  EXPECT_EQ(outline_entry_for_page({{"late", 2, 0}}, 1), std::nullopt);
  EXPECT_EQ(outline_entry_for_page({}, 4), std::nullopt);
}

}  // namespace
}  // namespace marlpdf::controller
