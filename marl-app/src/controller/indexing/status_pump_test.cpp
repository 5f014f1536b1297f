// The status pump's events as window properties, the index counts, the
// refresh loop's pause, and the update and toast notices.

#include "controller/indexing/index_counts.h"
#include "controller/indexing/status_pump.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "controller/indexing/refresh_loop.h"
#include "controller/updates/update_status.h"
#include "db/index_db.h"
#include "indexer/indexer.h"
#include "paths/path_key.h"
#include "testing/index_writes.h"
#include "testing/search_controller.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {
namespace {

namespace ev = marl_core::indexer::event;
using marl_testing::run_until;

// The fixture adds nothing of its own: the window api_, the handle h_, the test index index_ and
// the directories home_ come from SearchController. A test that calls a show function sees its
// writes at once. A test that goes through h_ first sets h_.window and h_.ui_thread, and sees the
// writes after drain_events has run the posted closures.
class StatusPump : public marl_testing::SearchController {};

TEST_F(StatusPump, ModelDownloadTextAndFraction) {
  struct Case {
    std::uint64_t done, total;
    const char* text;
    float fraction;
  };
  // Sizes are cut to whole MiB, not rounded: 5,767,168 bytes are 5.5 MiB and read as 5, and
  // 30,000,000 bytes are 28.6 MiB and read as 28. An unknown total of 0 must give the fraction 0
  // instead of a division by zero. More bytes than the total give 1.5, which the window property
  // must hold as 1.0.
  const Case cases[] = {
      {5'767'168, 23'068'672, "Downloading model\u2026 5 of 22 MB", 0.25f},
      {1'000, 0, "Downloading model\u2026 0 of 0 MB", 0.0f},
      {30'000'000, 20'000'000, "Downloading model\u2026 28 of 19 MB", 1.0f},
  };
  for (const auto& c : cases) {
    show_indexer_event(*api_, ev::ModelDownloadProgress{c.done, c.total});
    EXPECT_EQ(api_->model_status_text().toStdString(), c.text) << c.done;
    EXPECT_FLOAT_EQ(api_->model_download_progress(), c.fraction) << c.done;
    EXPECT_TRUE(api_->model_downloading());
    EXPECT_FALSE(api_->model_download_failed());
  }
  // The loop leaves model_downloading true, so the failure event itself has to end the download
  // state.
  show_indexer_event(*api_, ev::ModelDownloadFailed{"offline"});
  EXPECT_TRUE(api_->model_download_failed());
  EXPECT_FALSE(api_->model_downloading());
}

// A model that cannot be loaded is shown as a failed download is, with
// "Retry download", and search by meaning goes off.
TEST_F(StatusPump, AModelThatCannotBeLoadedShowsAsAFailedDownload) {
  // Search by meaning is switched on first; otherwise the last expectation would hold even if the
  // failure event left semantic_model_ready alone.
  show_embedding_model(*api_, marl_core::embed::EmbeddingProfile::Multilingual);
  ASSERT_TRUE(api_->semantic_model_ready());
  show_indexer_event(*api_, ev::ModelLoadFailed{"Protobuf parsing failed."});
  EXPECT_EQ(api_->model_status_text(), "Model could not be loaded: Protobuf parsing failed.");
  EXPECT_TRUE(api_->model_download_failed());
  EXPECT_FALSE(api_->model_downloading());
  EXPECT_FALSE(api_->semantic_model_ready());
}

// OCR that cannot start says why and what brings it back, until a page is
// read again.
TEST_F(StatusPump, OcrThatCannotStartIsShownWithItsReasonUntilItRuns) {
  // The first reason has no full stop and the second brings its own. Both sentences must show
  // exactly one before "Run".
  const struct {
    const char* reason;
    const char* shown;
  } rows[] = {
      {"unsupported recognition model",
       "OCR could not start: unsupported recognition model. Run scripts/setup to put the OCR "
       "models back; OCR starts by itself once the files are in place."},
      {"Failed to create detection predictor: Protobuf parsing failed.",
       "OCR could not start: Failed to create detection predictor: Protobuf parsing failed. Run "
       "scripts/setup to put the OCR models back; OCR starts by itself once the files are in "
       "place."},
  };
  for (const auto& row : rows) {
    show_indexer_event(*api_, ev::OcrUnavailable{row.reason});
    EXPECT_EQ(api_->ocr_unavailable_text().toStdString(), row.shown);
  }
  // There is no separate flag to reset: OCR counts as available again when the text is empty.
  show_indexer_event(*api_, ev::OcrAvailable{});
  EXPECT_TRUE(api_->ocr_unavailable_text().isEmpty());
}

// The disk ran full while text was read: the stage ends short, and what the
// window counts as read is what was read; the last file's name is no page
// of the OCR pass that follows.
TEST_F(StatusPump, ATextStageThatAPauseEndsShortIsNotCountedAsRead) {
  // The finish event still names all 23 files although 5 were read. The pause that came before it
  // is what must keep read_text_done at 5, so the order of these four events matters.
  show_indexer_event(*api_, ev::TextStageStarted{23});
  show_indexer_event(*api_, ev::TextStageFile{"dtk-bibliography.pdf", 5, 23});
  show_indexer_event(*api_, ev::IndexingPaused{"Indexing is paused because the disk is full."});
  show_indexer_event(*api_, ev::TextStageFinished{23});
  EXPECT_FALSE(api_->reading_text());
  EXPECT_EQ(api_->read_text_done(), 5);
  EXPECT_EQ(api_->read_text_total(), 23);
  EXPECT_TRUE(api_->index_current_file().isEmpty());
  EXPECT_EQ(api_->index_detail_count(), 0);

  // The pause must not outlast the resume. No file event comes in this second run, so the 23 can
  // only be written by the finish event, which fills the count when no pause cut the stage short.
  show_indexer_event(*api_, ev::IndexingResumed{});
  show_indexer_event(*api_, ev::TextStageStarted{23});
  show_indexer_event(*api_, ev::TextStageFinished{23});
  EXPECT_EQ(api_->read_text_done(), 23) << "a stage that runs through counts every file";
}

TEST_F(StatusPump, EventsWriteTheProgressProperties) {
  show_indexer_event(*api_, ev::ScanStarted{});
  EXPECT_TRUE(api_->scanning());
  show_indexer_event(*api_, ev::ScanProgress{4, 9});
  EXPECT_EQ(api_->scan_folders_searched(), 4);
  EXPECT_EQ(api_->scan_pdfs_found(), 9);
  // No event marks the end of a scan: the start of the text stage is what turns scanning off.
  show_indexer_event(*api_, ev::TextStageStarted{12});
  EXPECT_FALSE(api_->scanning());
  EXPECT_TRUE(api_->reading_text());
  EXPECT_EQ(api_->read_text_total(), 12);
  show_indexer_event(*api_, ev::TextStageFile{"pump.pdf", 3, 12});
  EXPECT_EQ(api_->read_text_done(), 3);
  EXPECT_EQ(api_->index_current_file(), "pump.pdf");
  show_indexer_event(*api_, ev::TextStageFinished{12});
  EXPECT_FALSE(api_->reading_text());
  EXPECT_EQ(api_->read_text_done(), 12);

  // Embedding counts as running only while done is below total: 3 of 10 runs, 10 of 10 has ended,
  // and 0 of 0 has nothing to do and must not show as work.
  struct Embedding {
    std::uint64_t done, total;
    bool running;
  };
  for (const auto& e : {Embedding{3, 10, true}, Embedding{10, 10, false}, Embedding{0, 0, false}}) {
    show_indexer_event(*api_, ev::EmbeddingProgress{e.done, e.total});
    EXPECT_EQ(api_->embedding_running(), e.running) << e.done << " of " << e.total;
    EXPECT_EQ(api_->embedding_done(), static_cast<int>(e.done));
  }
  show_indexer_event(*api_, ev::FigurePagesPending{7});
  EXPECT_EQ(api_->figure_pages_left(), 7);

  // Profile None still writes the English model's text, so the text alone does not tell whether
  // search by meaning works; semantic_model_ready does.
  show_embedding_model(*api_, marl_core::embed::EmbeddingProfile::None);
  EXPECT_EQ(api_->model_status_text(), "Using the English model");
  EXPECT_FALSE(api_->semantic_model_ready()) << "meaning off: no profile";
  show_embedding_model(*api_, marl_core::embed::EmbeddingProfile::Multilingual);
  EXPECT_EQ(api_->model_status_text(), "Using the multilingual model");
  EXPECT_TRUE(api_->semantic_model_ready());
}

TEST_F(StatusPump, ScanStartedClearsRootsChangedBeforeItIsShown) {
  // The test's own thread plays the UI thread, so the posted closures wait until drain_events runs
  // them here. That makes the state between posting and showing visible to the test.
  h_.ui_thread = std::this_thread::get_id();
  h_.window = api_.get();
  h_.roots_changed = std::make_shared<std::atomic<bool>>(true);
  PokeChannel pokes;
  FileEventMailbox files;
  handle_indexer_event(h_, ev::ScanStarted{}, pokes, files);
  // The flag is cleared in the pump's step, not in the closure. It must read false while the
  // window still shows no scan.
  EXPECT_FALSE(h_.roots_changed->load()) << "before the closure ran";
  EXPECT_FALSE(api_->scanning());
  marl_testing::drain_events();
  EXPECT_TRUE(api_->scanning());

  handle_indexer_event(h_, ev::IndexChanged{}, pokes, files);
  // Exactly one poke in the channel also shows that the scan start before it sent none.
  EXPECT_EQ(pokes.drain().size(), 1u) << "an index change pokes the refresh loop";
}

// The fault as it was: the end of the text stage reached the window before
// the index counts it asked for, so for a moment nothing seemed at work
// while pages still waited for OCR; the progress panel went and came back.
TEST_F(StatusPump, TheEndOfReadingArrivesWithThePagesWaitingForOcr) {
  // One file with a single page without text is stored straight in the index. It is the page that
  // the count refresh must find waiting for OCR.
  auto stored = marl_testing::store_extracted(
      index_.writer(), marl_core::paths::make_path_key(index_.library() / "scan.pdf"), 1, 1,
      {marl_core::records::ExtractedPage{1, std::string(), true}}, {}, 0);
  ASSERT_TRUE(stored) << stored.error().message;
  auto opened = marl_core::db::open_index_db(index_.db_path());
  ASSERT_TRUE(opened) << opened.error().message;
  // The handle gets its own connection to the same database file, because the refresh of the
  // counts reads through h_.index_db.
  h_.index_db = std::make_shared<marl_core::indexer::IndexDbWriter>(std::move(opened->connection));
  h_.ui_thread = std::this_thread::get_id();
  h_.window = api_.get();
  h_.roots_changed = std::make_shared<std::atomic<bool>>(false);
  PokeChannel pokes;
  FileEventMailbox files;
  handle_indexer_event(h_, ev::TextStageStarted{1}, pokes, files);
  marl_testing::drain_events();
  ASSERT_TRUE(api_->reading_text());
  // Nothing may be waiting yet; otherwise the 1 seen at the end would not prove that the finish
  // event refreshed the counts.
  ASSERT_EQ(api_->ocr_pages_waiting(), 0);

  // The value -1 stands for "reading never ended", so a signal that does not fire fails the test
  // instead of passing as a count.
  int waiting_when_read = -1;
  // The lambda runs inside the write of reading_text, so it reads the waiting count at the very
  // moment reading ends. A check after drain_events would see the final state and miss a wrong
  // order.
  QObject::connect(api_.get(), &ui::AppWindowApi::reading_text_changed, [&] {
    if (!api_->reading_text()) waiting_when_read = api_->ocr_pages_waiting();
  });
  handle_indexer_event(h_, ev::TextStageFinished{1}, pokes, files);
  marl_testing::drain_events();
  EXPECT_FALSE(api_->reading_text());
  EXPECT_EQ(waiting_when_read, 1) << "the page waiting for OCR is shown when reading ends";
  EXPECT_EQ(api_->indexed_file_count(), 1);
}

TEST_F(StatusPump, FileEventsWaitingForTheUiThreadFoldIntoTheNewestInTheirOrder) {
  h_.ui_thread = std::this_thread::get_id();
  h_.window = api_.get();
  h_.roots_changed = std::make_shared<std::atomic<bool>>(false);
  PokeChannel pokes;
  // With an interval of zero no file event is held back for time. What folds here is only the
  // event that was posted and not yet shown.
  FileEventMailbox files{std::chrono::steady_clock::duration::zero()};
  int done_writes = 0;
  QObject::connect(api_.get(), &ui::AppWindowApi::read_text_done_changed, [&] { ++done_writes; });

  // Files read faster than the UI thread turns: one write, of the newest.
  handle_indexer_event(h_, ev::TextStageStarted{40}, pokes, files);
  for (std::uint64_t done = 1; done <= 30; ++done) {
    handle_indexer_event(h_, ev::TextStageFile{fmt::format("f{}.pdf", done), done, 40}, pokes,
                         files);
    // IndexChanged writes nothing to the window, so it must not seal the mailbox. If it did, each
    // of the 30 file events would get a post of its own and done_writes would rise to 30.
    handle_indexer_event(h_, ev::IndexChanged{}, pokes, files);
  }
  marl_testing::drain_events();
  EXPECT_EQ(api_->read_text_done(), 30);
  EXPECT_EQ(api_->index_current_file(), "f30.pdf");
  // The 0 of the stage start equals the value already there and raises no change signal, so the
  // single signal belongs to the 30.
  EXPECT_EQ(done_writes, 1) << "0 from the stage start, then 30 at once";

  // Another event between two file events keeps its place: the later file
  // name is not shown before the scan start clears it.
  handle_indexer_event(h_, ev::TextStageFile{"f31.pdf", 31, 40}, pokes, files);
  // The scan start seals the mailbox. Without that, f32 would replace f31 in the closure queued
  // ahead of the scan start, and the name would end up empty.
  handle_indexer_event(h_, ev::ScanStarted{}, pokes, files);
  handle_indexer_event(h_, ev::TextStageFile{"f32.pdf", 32, 40}, pokes, files);
  marl_testing::drain_events();
  EXPECT_EQ(api_->index_current_file(), "f32.pdf");
  EXPECT_EQ(api_->read_text_done(), 32);

  // After the UI thread has shown it, the next file event posts anew.
  handle_indexer_event(h_, ev::TextStageFile{"f33.pdf", 33, 40}, pokes, files);
  // The closure that showed f32 emptied the slot. If the mailbox still took that post as pending,
  // f33 would lie in the slot with no closure left to show it.
  marl_testing::drain_events();
  EXPECT_EQ(api_->index_current_file(), "f33.pdf");
}

TEST_F(StatusPump, FileEventsSoonerThanTheIntervalAreHeldUntilFlushedOrSealed) {
  h_.ui_thread = std::this_thread::get_id();
  h_.window = api_.get();
  h_.roots_changed = std::make_shared<std::atomic<bool>>(false);
  PokeChannel pokes;
  FileEventMailbox files{std::chrono::hours(1)};  // never due by itself in this test

  handle_indexer_event(h_, ev::TextStageStarted{9}, pokes, files);
  // No post has been made yet, so there is no interval to wait for, however long it is.
  handle_indexer_event(h_, ev::TextStageFile{"a.pdf", 1, 9}, pokes, files);
  marl_testing::drain_events();
  EXPECT_EQ(api_->index_current_file(), "a.pdf") << "the first file event posts at once";
  EXPECT_FALSE(files.due());

  // Both events fall within the hour after a.pdf was posted: b is held, then c replaces it. b is
  // never shown, and flush sends c alone.
  handle_indexer_event(h_, ev::TextStageFile{"b.pdf", 2, 9}, pokes, files);
  handle_indexer_event(h_, ev::TextStageFile{"c.pdf", 3, 9}, pokes, files);
  marl_testing::drain_events();
  EXPECT_EQ(api_->read_text_done(), 1) << "held within the interval";
  ASSERT_TRUE(files.due());
  // flush posts the held event without checking the time; the caller is the one who looks at
  // due(). The post also starts a new interval, which is why d.pdf below is held again.
  files.flush(h_);
  EXPECT_FALSE(files.due());
  marl_testing::drain_events();
  EXPECT_EQ(api_->index_current_file(), "c.pdf");
  EXPECT_EQ(api_->read_text_done(), 3);

  // A held event goes out before any other event, which then has the last
  // word (a scan start clears the file name).
  handle_indexer_event(h_, ev::TextStageFile{"d.pdf", 4, 9}, pokes, files);
  // The seal posts d.pdf ahead of the scan start. The count 4 shows that it arrived, and the empty
  // name shows that the scan start came after it.
  handle_indexer_event(h_, ev::ScanStarted{}, pokes, files);
  EXPECT_FALSE(files.due());
  marl_testing::drain_events();
  EXPECT_EQ(api_->read_text_done(), 4);
  EXPECT_EQ(api_->index_current_file(), "");
  EXPECT_TRUE(api_->scanning());
}

TEST_F(StatusPump, ThePumpShowsTheLastFileEventOfABurst) {
  h_.ui_thread = std::this_thread::get_id();
  h_.window = api_.get();
  h_.roots_changed = std::make_shared<std::atomic<bool>>(false);
  marl_core::indexer::EventChannel events;
  PokeChannel pokes;
  // All events are sent and the channel is closed before the pump starts, so the pump can run on
  // the test's thread. With the channel left open, run_status_pump would wait for more events and
  // never return.
  events.send(ev::TextStageStarted{50});
  for (std::uint64_t done = 1; done <= 50; ++done) {
    events.send(ev::TextStageFile{fmt::format("g{}.pdf", done), done, 50});
  }
  events.close();
  run_status_pump(events, h_, pokes);  // returns: the channel is closed
  // Closed pokes are what end the refresh loop, so the pump must close them before it returns.
  EXPECT_TRUE(pokes.is_closed());
  marl_testing::drain_events();
  // The burst is far quicker than the default interval, so its last event is normally still held
  // when the channel runs empty. The pump has to post it before it ends, or the window would stop
  // at an earlier file.
  EXPECT_EQ(api_->index_current_file(), "g50.pdf");
  EXPECT_EQ(api_->read_text_done(), 50);
  // No finish event was sent, and the end of the pump must not pass for the end of reading.
  EXPECT_TRUE(api_->reading_text());
}

TEST_F(StatusPump, CountsNeverGoBelowZeroAndAFailedReadShowsZeros) {
  struct Case {
    marl_core::db::IndexCounts counts;
    int text_files;
    const char* line;
  };
  // The second row has a negative count of text files, which must show as 0 while the other counts
  // stay as they are. The lines also cover singular and plural: 0 takes "PDFs" as 2 does.
  const Case cases[] = {
      {{1, 1, 0, 0, 0}, 1, "1 PDF indexed"},
      {{2, -3, 5, 8, 2}, 0, "2 PDFs indexed"},
      {{0, 0, 0, 0, 0}, 0, "0 PDFs indexed"},
  };
  for (const auto& c : cases) {
    show_index_counts(*api_, c.counts);
    EXPECT_EQ(api_->text_file_count(), c.text_files) << c.line;
    EXPECT_EQ(api_->indexed_count_text().toStdString(), c.line);
  }
  // The fourth number is the pages waiting and the fifth the pages read, so the total is 8 + 2 =
  // 10.
  show_index_counts(*api_, {2, -3, 5, 8, 2});
  EXPECT_EQ(api_->ocr_pages_total(), 10);
  EXPECT_EQ(api_->ocr_done_pages(), 2);
  EXPECT_EQ(api_->ocr_pages_waiting(), 8);

  // A database without the index's tables: the read fails, zeros are shown.
  h_.ui_thread = std::this_thread::get_id();
  h_.window = api_.get();
  const auto empty_db = home_.dirs().data_local / "empty.db";
  std::filesystem::create_directories(empty_db.parent_path());
  // SQLITE_OPEN_CREATE makes a new file without any table, so it opens without error and only the
  // count query fails.
  auto conn = marl_core::db::Connection::open(empty_db.string(),
                                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(conn) << conn.error().message;
  h_.index_db = std::make_shared<marl_core::indexer::IndexDbWriter>(std::move(*conn));
  update_status_counts(h_);
  marl_testing::drain_events();
  // The window showed 2 files before, so the 0 proves that a failed read writes zeros and does not
  // leave old numbers standing.
  EXPECT_EQ(api_->indexed_file_count(), 0);
  EXPECT_EQ(api_->indexed_count_text(), "0 PDFs indexed");
}

// Pages that leave the OCR queue unread (their file read again or removed)
// count as handled: the row never stalls or runs backwards while the total
// shrinks, whichever reporter brings the numbers.
TEST_F(StatusPump, PagesLeavingTheOcrQueueUnreadCountAsHandled) {
  struct Step {
    const char* what;
    bool from_counts;  // the refresh of the index counts, else the OCR pass
    std::int64_t read, queued;
    int done, total;
  };
  // Done and waiting always add up to the total. With a total of 60 and 47 queued, 13 are done: 6
  // read and 7 gone. When the queue grows from 24 to 34, done stays at 36 and the total becomes 36
  // + 34 = 70. An empty queue drops the pages that left unread, so 7 read pages give 7 of 7, and 5
  // newly queued ones then give 7 of 12.
  const Step steps[] = {
      {"the queue fills", false, 0, 60, 0, 60},
      {"6 read, 7 gone unread", false, 6, 47, 13, 60},
      {"7 more gone unread", false, 6, 40, 20, 60},
      {"the counts agree", true, 6, 40, 20, 60},
      {"16 more gone unread", true, 6, 24, 36, 60},
      {"a new file queues 10 pages", false, 6, 34, 36, 70},
      {"one read", false, 7, 33, 37, 70},
      {"the queue is empty: the index's own counts", false, 7, 0, 7, 7},
      {"a later run starts from what was read", true, 7, 5, 7, 12},
  };
  // The steps share one window and build on each other: the expected numbers of a step depend on
  // what the step before it left there, so they cannot be reordered or run alone.
  for (const Step& s : steps) {
    // The two reporters take the numbers in opposite order: the counts have queued before read,
    // the progress event has read before queued.
    if (s.from_counts) {
      show_index_counts(*api_, {1, 0, 1, s.queued, s.read});
    } else {
      show_indexer_event(*api_, ev::OcrProgress{"scan.pdf", static_cast<std::uint64_t>(s.read),
                                                static_cast<std::uint64_t>(s.queued), 1});
    }
    EXPECT_EQ(api_->ocr_done_pages(), s.done) << s.what;
    EXPECT_EQ(api_->ocr_pages_total(), s.total) << s.what;
    EXPECT_EQ(api_->ocr_pages_waiting(), s.queued) << s.what;
  }
}

TEST_F(StatusPump, UpdateNoticesAndRepeatedToasts) {
  show_downloading(*api_);
  EXPECT_TRUE(api_->update_busy());
  // The reason goes into the text in brackets, and the failure must both end the busy state and
  // offer the download.
  show_update_failed(*api_, "already up to date");
  EXPECT_EQ(api_->update_status_text(),
            "Could not update (already up to date). Download it from the website.");
  EXPECT_TRUE(api_->update_needs_download());
  EXPECT_FALSE(api_->update_busy());

  h_.ui_thread = std::this_thread::get_id();
  h_.window = api_.get();
  // The poster takes a weak link to the window, window_ref, and only posts. The text changes when
  // the events are drained.
  update_progress_poster(window_ref(h_))(25);
  marl_testing::drain_events();
  EXPECT_EQ(api_->update_status_text(), "Downloading\u2026 25%");

  // The serial is compared with its starting value, since earlier steps may have raised it. Two
  // toasts with the same text must raise it twice, because the text alone would show no change.
  const int serial = api_->toast_serial();
  api_->show_toast(QStringLiteral("Index cleared"));
  api_->show_toast(QStringLiteral("Index cleared"));
  EXPECT_EQ(api_->toast_serial(), serial + 2);
}

TEST(RefreshLoop, APokeRefreshesAndABurstGivesOneMoreAfterThePause) {
  struct Case {
    const char* name;
    int pokes;
    int refreshes;
  };
  // One poke gives one refresh and nothing after the pause. Of ten pokes, the first refreshes at
  // once and those that arrive during the pause share one more, which makes 2.
  for (const auto& c : {Case{"one poke", 1, 1}, Case{"ten pokes at once", 10, 2}}) {
    PokeChannel pokes;
    std::atomic<int> refreshes = 0;
    std::jthread loop([&] { run_refresh_loop(pokes, [&] { ++refreshes; }); });
    for (int i = 0; i < c.pokes; ++i) pokes.send({});
    // The loop's pause ends 1.5 s after the first refresh; wait past it.
    for (int waited = 0; waited < 100 && refreshes < c.refreshes; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The wait above stops as soon as the expected number is reached. This one outlasts another
    // pause, so that a surplus refresh is counted before the loop is closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1700));
    pokes.close();
    // The count is read only after the thread has ended, when no further refresh can come.
    loop.join();
    EXPECT_EQ(refreshes, c.refreshes) << c.name;
  }
}

TEST(RefreshLoop, ClosingDuringThePauseEndsWithoutALastRefresh) {
  PokeChannel pokes;
  std::atomic<int> refreshes = 0;
  // With a pause of an hour, join returns in time only if closing the channel cuts the pause
  // short.
  std::jthread loop([&] {
    run_refresh_loop(
        pokes, [&] { ++refreshes; }, std::chrono::hours(1));
  });
  pokes.send({});
  // Waits up to 2 s for the first refresh, so that the next poke falls into the pause and is not
  // taken together with the first.
  for (int waited = 0; waited < 200 && refreshes == 0; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // This poke is still pending when the channel closes. It must be dropped: a count of 2 would
  // mean a last refresh ran during shutdown.
  pokes.send({});
  pokes.close();
  loop.join();
  EXPECT_EQ(refreshes, 1);
}

}  // namespace
}  // namespace marlpdf::controller
