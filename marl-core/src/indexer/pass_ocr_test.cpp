#include "indexer/pass_ocr.h"

#include <gtest/gtest.h>

#include "indexer/pass_test_support.h"
#include "worker/ocr_engine.h"

namespace marl_core::indexer {
namespace {

using testing::add_file;
using testing::crash;
using testing::error_reply;
using testing::IndexerHarness;
using testing::LogCapture;
using testing::Reply;
using testing::ScriptedServices;

// An empty list is a valid answer too: the worker finished but gave nothing for the page, which
// takes the row off the queue without a retry.
Reply ocr_done(std::vector<records::OcrPageOutput> pages) {
  return worker::WorkerResponse{worker::response::OcrDone{std::move(pages)}};
}

// One worker answer and the state it must leave after a single pass over one queued page.
struct OutcomeCase {
  const char* name;
  Reply reply;
  // Also decides whether progress events are checked: a pass that reports no work is not held to
  // them.
  bool expect_work;
  bool expect_row;  // the queue row is still there
  // Compared only when the row is still there. The expected priority follows from it: one failed
  // try means 1000 below the starting value, none means unchanged.
  std::int64_t expect_attempts;
  const char* expect_source;  // the page's source afterwards
  // Matched as part of a line, and exactly one line must hold it. The empty string is stricter
  // than a skipped check: nothing at all may be logged.
  const char* expect_log;     // a WARN line containing this ("" none)
  bool expect_stored;         // IndexChanged and embeddings_wanted
};

class OcrOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(OcrOutcomeTest, ActsOnTheWorkersAnswer) {
  const auto& c = GetParam();
  IndexerHarness h(false);
  // Two pages, of which only the second is queued. It is the first file of a fresh index, which is
  // why the expected log lines say "file 1 page 2".
  const auto id = add_file(h, "/docs/scan.pdf", {"cover", ""}, {2});
  // Taken before the pass, so the check below measures the drop and does not depend on how the
  // starting priority is worked out.
  const auto priority = h.int_value("SELECT priority FROM ocr_queue");
  // Lowered first, so that finding it raised afterwards can only be the work of this pass.
  h.ix->set_embeddings_wanted(false);
  ScriptedServices scripted;
  scripted.replies.push_back(c.reply);
  auto services = scripted.make();
  LogCapture log;

  EXPECT_EQ(ocr_queue_pass(*h.ix, services), c.expect_work);

  // Exactly one request, even for failures: a retry waits for a later pass and is never made
  // inside the same call.
  ASSERT_EQ(scripted.requests.size(), 1u);
  const auto& req = std::get<worker::request::Ocr>(scripted.requests[0]);
  EXPECT_EQ(req.pages, std::vector<std::uint32_t>{2});
  EXPECT_EQ(req.dpi, 150.0F);
  EXPECT_TRUE(req.regions.empty());  // no regions stored: the whole page
  EXPECT_EQ(req.path, "/docs/scan.pdf");

  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM ocr_queue"), c.expect_row ? 1 : 0);
  if (c.expect_row) {
    EXPECT_EQ(h.int_value("SELECT attempts FROM ocr_queue"), c.expect_attempts);
    EXPECT_EQ(h.int_value("SELECT priority FROM ocr_queue"), priority - 1000 * c.expect_attempts);
  }
  EXPECT_EQ(h.strings("SELECT source FROM pages_meta WHERE page_num = 2 AND file_id = " +
                      std::to_string(id)),
            std::vector<std::string>{c.expect_source});
  if (*c.expect_log) {
    EXPECT_EQ(log.count_containing(c.expect_log), 1u) << ::testing::PrintToString(log.lines());
  } else {
    EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
  }
  const auto events = h.drain();
  EXPECT_EQ(testing::events_of<event::IndexChanged>(events).size(), c.expect_stored ? 1u : 0u);
  EXPECT_EQ(h.ix->embeddings_wanted(), c.expect_stored);
  const auto progress = testing::events_of<event::OcrProgress>(events);
  if (c.expect_work) {
    // One event before the page is read and one after it.
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0], (event::OcrProgress{"scan.pdf", 0, 1, 2}));
    EXPECT_EQ(progress[1].pages_queued, c.expect_row ? 1u : 0u);
    // Only a stored page counts as done. A page dropped without a result, as in NoPageOutput, ends
    // with 0 queued and 0 done.
    EXPECT_EQ(progress[1].pages_done, c.expect_stored ? 1u : 0u);
  }
}

// The cases fall into four groups. A crash or a transient error keeps the row and costs a try; a
// lasting error, an answer without the page or one of another kind removes the row at once; a read
// page removes the row and is stored; an engine that cannot start changes nothing in the queue.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, OcrOutcomeTest,
    ::testing::Values(
        OutcomeCase{"WorkerCrashed", crash(), true, true, 1, "native",
                    "OCR failure for file 1 page 2: worker process exited; retrying", false},
        OutcomeCase{"TransientError", error_reply("Failed to open file for OCR: busy", true), true,
                    true, 1, "native", "; retrying", false},
        OutcomeCase{"NonTransientError", error_reply("Page 2 out of bounds", false), true, false, 0,
                    "native", "OCR failed for file 1 page 2: Page 2 out of bounds", false},
        OutcomeCase{"NoPageOutput", ocr_done({}), true, false, 0, "native", "", false},
        OutcomeCase{"PageRead", ocr_done({{2, "quarterly tungsten report", {}}}), true, false, 0,
                    "ocr", "", true},
        OutcomeCase{"OtherReply", worker::WorkerResponse{worker::response::Words{}}, true, false, 0,
                    "native", "", false},
        // The engine could not be built: the page keeps its place and its
        // tries, and the pass reports no work.
        OutcomeCase{"EngineUnavailable", error_reply("OCR unavailable: cannot load model", true),
                    false, true, 0, "native", "OCR failed for file 1 page 2: OCR unavailable",
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OcrQueuePass, NothingHappensWhenSwitchedOffOrWithoutModelsOrWork) {
  struct Case {
    const char* name;
    bool ocr_enabled;
    bool models;
    bool queued;
  };
  for (const auto& c : {Case{"OcrOff", false, true, true}, Case{"ModelsMissing", true, false, true},
                        Case{"EmptyQueue", true, true, false}}) {
    SCOPED_TRACE(c.name);
    IndexerHarness h(false);
    add_file(h, "/docs/a.pdf", {"x", "y"},
             c.queued ? std::vector<std::uint32_t>{1, 2} : std::vector<std::uint32_t>{});
    h.settings->update([&](appdata::AppSettings& s) { s.ocr_enabled = c.ocr_enabled; });
    ScriptedServices scripted;
    scripted.ocr_models = c.models;
    auto services = scripted.make();
    EXPECT_FALSE(ocr_queue_pass(*h.ix, services));
    EXPECT_TRUE(scripted.requests.empty());
    // Counts only rows with no tries used, so one number shows both that the rows are still there
    // and that they were not charged.
    EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM ocr_queue WHERE attempts = 0"), c.queued ? 2 : 0);
    // Missing models are the one thing the window is told of.
    const auto events = h.drain();
    if (c.models) {
      EXPECT_TRUE(events.empty());
    } else {
      EXPECT_EQ(events, (std::vector<IndexerEvent>{event::OcrUnavailable{
                            "/resources/models/pp-ocrv6_small_rec.onnx is missing"}}));
    }
  }
}

// Models present but the engine cannot be built: the pass does not ask the
// worker again at every cycle. One WARN line, a wait that grows, a try when
// the wait ran out (on the same worker: the same files fail alike, and a
// worker replaced at every try is of no use), and one at once, on a fresh
// worker, when a model file changed; the page keeps its tries throughout.
TEST(OcrQueuePass, AnEngineThatCannotBeBuiltIsAskedAgainOnlyAfterAWaitOrAChange) {
  IndexerHarness h(false);
  add_file(h, "/docs/scan.pdf", {"cover", ""}, {2});
  testing::BrokenModelWorker broken(h, {worker::kOcrDetectionModel, worker::kOcrRecognitionModel,
                                        worker::kOcrDictionary});
  LogCapture log;
  const auto cycles = [&](int n) {
    for (int i = 0; i < n; ++i) EXPECT_FALSE(ocr_queue_pass(*h.ix, broken.services));
  };
  // The clock stands still during these calls, so the first one reaches the worker and the other
  // 39 fall within the wait.
  cycles(40);
  EXPECT_EQ(broken.requests, 1);
  EXPECT_EQ(log.count_containing("OCR failed for file 1 page 2: OCR unavailable"), 1u)
      << ::testing::PrintToString(log.lines());
  EXPECT_EQ(log.count_containing("; OCR waits 5 s"), 1u);

  h.clock->advance(kStoragePauseFirst);
  cycles(40);
  EXPECT_EQ(broken.requests, 2) << "one try once the wait ran out, then a longer wait";
  // The second wait is 10 s and only 5 s of it have passed here, so no request may go out.
  h.clock->advance(kStoragePauseFirst);
  cycles(10);
  EXPECT_EQ(broken.requests, 2) << "the second wait is twice as long";
  EXPECT_EQ(broken.recycles, 0) << "the worker is not replaced for a try with the same files";

  // Half of the second wait is still to run, so the third request can only come from the changed
  // file.
  broken.change_model(worker::kOcrDetectionModel);
  cycles(10);
  EXPECT_EQ(broken.requests, 3) << "a changed model is tried at once";
  EXPECT_EQ(broken.recycles, 1) << "on a fresh worker";
  EXPECT_EQ(log.lines().size(), 1u) << "later failures log at debug level";
  EXPECT_EQ(h.int_value("SELECT attempts FROM ocr_queue"), 0);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM ocr_queue"), 1);
}

// Like the document facts pass, this pass is asked at every idle tick: a
// queue that cannot be read is worth one warning until the read succeeds.
TEST(OcrQueuePass, AQueueThatCannotBeReadIsLoggedOnceNotAtEveryTick) {
  IndexerHarness h(false);
  add_file(h, "/docs/a.pdf", {"scan"}, {1});
  auto damaged = testing::indexer_with_damaged_table(h, "ocr_queue");
  ASSERT_TRUE(damaged);
  ScriptedServices scripted;
  auto services = scripted.make();
  LogCapture log;
  for (int tick = 0; tick < 12; ++tick) EXPECT_FALSE(ocr_queue_pass(*damaged, services));
  EXPECT_EQ(log.count_containing("reading the OCR queue failed: "), 1u);
  EXPECT_TRUE(scripted.requests.empty());
}

TEST(OcrQueuePass, ThreeCrashesGiveThePageUp) {
  IndexerHarness h(false);
  add_file(h, "/docs/a.pdf", {"kept text"}, {1});
  const auto priority = h.int_value("SELECT priority FROM ocr_queue");
  ScriptedServices scripted;
  // A function instead of a list of replies, since each of the three passes sends its own request.
  scripted.answer = [](const worker::WorkerRequest&) { return crash(); };
  auto services = scripted.make();
  LogCapture log;
  for (std::int64_t attempt = 1; attempt <= 2; ++attempt) {
    EXPECT_TRUE(ocr_queue_pass(*h.ix, services));
    EXPECT_EQ(h.int_value("SELECT attempts FROM ocr_queue"), attempt);
    EXPECT_EQ(h.int_value("SELECT priority FROM ocr_queue"), priority - 1000 * attempt);
  }
  // Giving a page up still counts as work, so the third call returns true; only the call on the
  // emptied queue returns false.
  EXPECT_TRUE(ocr_queue_pass(*h.ix, services));
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM ocr_queue"), 0);
  EXPECT_EQ(log.count_containing("; retrying"), 2u);
  EXPECT_EQ(log.count_containing("OCR failure for file 1 page 1: worker process exited; giving up"),
            1u);
  EXPECT_EQ(h.strings("SELECT status FROM files"), std::vector<std::string>{"indexed"});
  EXPECT_FALSE(ocr_queue_pass(*h.ix, services));
}

TEST(OcrQueuePass, ReadsTheSmallerFileFirstThenPagesInOrder) {
  IndexerHarness h(false);
  add_file(h, "/docs/big.pdf", {"a"}, {1}, 50'000'000);
  add_file(h, "/docs/small.pdf", {"a", "b"}, {1, 2}, 2'000'000);
  // The largest file, added last, yet read first: its last argument, 5, outranks size. The other
  // two leave that argument out and are ordered by size, 2 MB before 50 MB.
  add_file(h, "/docs/urgent.pdf", {"a"}, {1}, 90'000'000, 5);
  ScriptedServices scripted;
  // An answer without pages removes the row, so each pass uses up one entry and the loop below
  // ends after four requests.
  scripted.answer = [](const worker::WorkerRequest&) { return ocr_done({}); };
  auto services = scripted.make();
  while (ocr_queue_pass(*h.ix, services)) {
  }
  std::vector<std::string> order;
  for (const auto& r : scripted.requests) {
    const auto& o = std::get<worker::request::Ocr>(r);
    order.push_back(o.path.filename().string() + ":" + std::to_string(o.pages.at(0)));
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"urgent.pdf:1", "small.pdf:1", "small.pdf:2", "big.pdf:1"}));
}

TEST(OcrQueuePass, AFailingStoreCountsAsAFailedTry) {
  IndexerHarness h(false);
  add_file(h, "/docs/a.pdf", {""}, {1});
  // Makes every update of a page row fail while the queue table stays writable, so the failed try
  // can still be recorded. In SQLite a TEMP trigger exists only on the connection that created it,
  // so it works here only while the pass stores through that same connection.
  testing::exec(h,
                "CREATE TEMP TRIGGER no_store BEFORE UPDATE ON pages_meta BEGIN SELECT "
                "RAISE(ABORT, 'disk full'); END;");
  ScriptedServices scripted;
  scripted.answer = [](const worker::WorkerRequest&) { return ocr_done({{1, "words", {}}}); };
  auto services = scripted.make();
  int passes = 0;
  while (ocr_queue_pass(*h.ix, services)) ++passes;
  // The worker reads the page well each time, but the failed store uses up a try: two retries,
  // then the third pass gives the page up and the fourth call finds nothing.
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM ocr_queue"), 0);
}

TEST(OcrQueuePass, ALateResultDoesNotReviveAFileThatIsNoLongerIndexed) {
  IndexerHarness h(false);
  add_file(h, "/docs/a.pdf", {""}, {1});
  ScriptedServices scripted;
  // Runs inside the pass, after the page was picked and before its result is stored, which is the
  // only moment when this clash can occur.
  scripted.answer = [&](const worker::WorkerRequest&) {
    // The file fails while its page is being read.
    testing::exec(h, "UPDATE files SET status = 'encrypted'");
    return ocr_done({{1, "late words", {}}});
  };
  auto services = scripted.make();
  EXPECT_TRUE(ocr_queue_pass(*h.ix, services));
  EXPECT_EQ(h.strings("SELECT status FROM files"), std::vector<std::string>{"encrypted"});
  // The row goes without a retry, and the page keeps its earlier source, so the late words are
  // dropped for good.
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM ocr_queue"), 0);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM pages_meta WHERE source = 'ocr'"), 0);
  EXPECT_FALSE(ocr_queue_pass(*h.ix, services));
}

}  // namespace
}  // namespace marl_core::indexer
