/*
 * Checks the rotation by itself with a table of cases on a manual clock, then the two drivers
 * around it with a scripted worker, and last the default services against a live worker process.
 * The rotation cases see only a phase record and two callbacks, so they need no index. The driver
 * tests switch off the passes they are not about and then judge by counts: calls of the facts
 * pass, requests sent and recycles.
 */
#include "indexer/pass_cycles.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "indexer/pass_test_support.h"

namespace marl_core::indexer {
namespace {

using namespace std::chrono_literals;
using P = EnrichmentPhase;

// One row of the rotation table: the record before the round, the passes that would find work, and
// what the round must do and leave behind.
struct RotationCase {
  // Becomes part of the test's name, so it has to be unique and made of letters and digits.
  const char* name;
  P last_phase;
  Duration into_slice;  // how long ago the slice began (negative: in the future)
  std::set<P> with_work;
  // In order, with the passes that found nothing included, so a row also proves which passes were
  // not offered the worker.
  std::vector<P> expect_tried;
  std::optional<P> expect_result;
  bool expect_recycle;
  bool expect_switch_now;  // last_switch moved to the current instant
};

// Has no state of its own; TEST_P needs the class to hand each row over through GetParam().
class RotationTest : public ::testing::TestWithParam<RotationCase> {};

TEST_P(RotationTest, TriesPassesInOrderAndRecyclesOnAChange) {
  const auto& c = GetParam();
  ManualClock clock;
  // A negative into_slice puts the start ahead of the clock: -30s gives a slice that begins 30 s
  // from now.
  const Instant began = clock.now() - c.into_slice;
  PhaseRecord record{began, c.last_phase};
  std::vector<P> tried;
  int recycles = 0;
  auto result = run_pass_rotation(
      record, clock,
      [&](P phase) {
        tried.push_back(phase);
        return c.with_work.contains(phase);
      },
      [&] { ++recycles; });
  EXPECT_EQ(tried, c.expect_tried);
  EXPECT_EQ(result, c.expect_result);
  EXPECT_EQ(recycles, c.expect_recycle ? 1 : 0);
  // The clock stands still during a case, so a renewed slice starts exactly at clock.now() and an
  // untouched one still at `began`.
  EXPECT_EQ(record.last_switch, c.expect_switch_now ? clock.now() : began);
  // An idle round has no result, and the record must then keep the phase it had.
  EXPECT_EQ(record.last_phase, c.expect_result.value_or(c.last_phase));
}

// SliceOverOnlyEmbedHasWork: 95 s is past the 90 s slice, so the round starts after embedding;
// figures and OCR find nothing and embedding works. The phase is the same as before, so there is
// no recycle, but a new slice begins. SameWithinSliceKeepsTheSlice: at 89 s embedding goes first
// again, and figures is not tried although it has work. NothingToDoIsIdle: the index after figures
// wraps round to OCR, all three are tried and the record stays as it was.
INSTANTIATE_TEST_SUITE_P(Cycles, RotationTest,
                         ::testing::Values(RotationCase{"FreshRecordWithOcrWork",
                                                        P::OcrPass,
                                                        0s,
                                                        {P::OcrPass},
                                                        {P::OcrPass},
                                                        P::OcrPass,
                                                        false,
                                                        false},
                                           RotationCase{"OcrEmptyEmbedWaiting10sIn",
                                                        P::OcrPass,
                                                        10s,
                                                        {P::EmbedPass},
                                                        {P::OcrPass, P::EmbedPass},
                                                        P::EmbedPass,
                                                        true,
                                                        true},
                                           RotationCase{"SliceOverAllHaveWork",
                                                        P::EmbedPass,
                                                        95s,
                                                        {P::OcrPass, P::EmbedPass, P::FiguresPass},
                                                        {P::FiguresPass},
                                                        P::FiguresPass,
                                                        true,
                                                        true},
                                           RotationCase{"SliceOverOnlyEmbedHasWork",
                                                        P::EmbedPass,
                                                        95s,
                                                        {P::EmbedPass},
                                                        {P::FiguresPass, P::OcrPass, P::EmbedPass},
                                                        P::EmbedPass,
                                                        false,
                                                        true},
                                           RotationCase{"SameWithinSliceKeepsTheSlice",
                                                        P::EmbedPass,
                                                        89s,
                                                        {P::EmbedPass, P::FiguresPass},
                                                        {P::EmbedPass},
                                                        P::EmbedPass,
                                                        false,
                                                        false},
                                           RotationCase{"ExactlyNinetySecondsIsOver",
                                                        P::FiguresPass,
                                                        90s,
                                                        {P::OcrPass, P::FiguresPass},
                                                        {P::OcrPass},
                                                        P::OcrPass,
                                                        true,
                                                        true},
                                           RotationCase{"FutureSwitchCountsAsNotOver",
                                                        P::OcrPass,
                                                        -30s,
                                                        {P::OcrPass, P::EmbedPass},
                                                        {P::OcrPass},
                                                        P::OcrPass,
                                                        false,
                                                        false},
                                           RotationCase{"NothingToDoIsIdle",
                                                        P::FiguresPass,
                                                        95s,
                                                        {},
                                                        {P::OcrPass, P::EmbedPass, P::FiguresPass},
                                                        std::nullopt,
                                                        false,
                                                        false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs the benchmark loop with the three enrichment passes idle, so only the facts pass and the
// state of the download decide when it returns.
TEST(BackgroundPasses, TalliesEachPassAndWaitsForARunningDownload) {
  testing::IndexerHarness h(false);
  h.settings->update([&](appdata::AppSettings& s) {
    s.ocr_enabled = false;  // every enrichment pass finds nothing
    s.semantic_enabled = false;
  });
  testing::ScriptedServices scripted;
  auto services = scripted.make();

  struct Case {
    const char* name;
    bool download_running;
    embed::EmbeddingProfile failed;
    int info_work;           // document facts passes with work
    int idle_rounds_waited;  // idle cycles before the download ends
  };
  for (const auto& c : {Case{"NoDownload", false, embed::EmbeddingProfile::None, 2, 0},
                        Case{"DownloadRunning", true, embed::EmbeddingProfile::None, 1, 2},
                        Case{"DownloadFailed", true, embed::EmbeddingProfile::English, 0, 0}}) {
    SCOPED_TRACE(c.name);
    // Downloads run when the test says. The running one finds every file in
    // place; a failed one could not make its folder.
    marl_testing::TempDir models;
    // Jobs the download state wanted to run. They are only stored here, so a download stays
    // running until the test calls its job.
    std::vector<std::function<void()>> held;
    embed::DownloadSettings settings;
    settings.models_dir = models.path();
    const auto english =
        embed::model_dir_for_profile(embed::EmbeddingProfile::English, models.path());
    for (const auto& row : embed::all_model_files(embed::EmbeddingProfile::English)) {
      marl_testing::write_file_bytes(english / row.file_name, "1");
    }
    if (c.failed != embed::EmbeddingProfile::None) {
      // An ordinary file stands where the models folder should be, so no folder can be created
      // beneath it and the job fails.
      marl_testing::write_file_bytes(models.path() / "file", "");
      settings.models_dir = models.path() / "file";
    }
    h.ix->downloads = std::make_shared<embed::DownloadState>(
        settings, [&](std::function<void()> job) { held.push_back(std::move(job)); });
    if (c.failed != embed::EmbeddingProfile::None) {
      h.ix->downloads->start_model_download(c.failed);
      // Run at once, so the failure is already recorded when the loop starts.
      held.back()();
    }
    if (c.download_running) {
      // After a failed English download the other profile is started and its job left in `held`,
      // which gives the loop a failure and a later download together.
      h.ix->downloads->start_model_download(c.failed == embed::EmbeddingProfile::English
                                                ? embed::EmbeddingProfile::Multilingual
                                                : embed::EmbeddingProfile::English);
    }
    int info_calls = 0;
    // Counts only the calls made while a download runs without a failure, because the increment
    // stands last in the condition below.
    int idle_seen = 0;
    auto info = [&](Indexer& ix) {
      ++info_calls;
      if (info_calls <= c.info_work) return true;
      // Called once per idle wait after the facts work is done: the download
      // ends after the wanted number of waits.
      if (ix.downloads->running() &&
          ix.downloads->failed_profile() == embed::EmbeddingProfile::None &&
          ++idle_seen > c.idle_rounds_waited) {
        // Finishes the download on this thread, inside the loop's own facts call. The loop then
        // finds no download running and returns without another wait.
        held.back()();
      }
      return false;
    };
    auto stats = run_background_passes(*h.ix, services, info);
    EXPECT_EQ(stats.info.runs, static_cast<std::uint32_t>(c.info_work));
    EXPECT_EQ(stats.ocr.runs + stats.embed.runs + stats.figures.runs, 0u);
    // One facts pass per idle wait for the download, then the last one.
    EXPECT_EQ(info_calls, c.info_work + 1 + c.idle_rounds_waited);
  }
}

// The begin hook is not called here, so the first round has to create the record itself.
TEST(BackgroundPasses, TheMainTaskHookKeepsItsPhaseRecord) {
  testing::IndexerHarness h(false);
  testing::ScriptedServices scripted;
  scripted.layout_model = false;
  auto passes = make_background_passes([&](Indexer&) { return scripted.make(); });
  // With this setting off the embedding pass returns before it touches the index, so it cannot
  // send a request.
  h.settings->update([&](appdata::AppSettings& s) { s.semantic_enabled = false; });
  // One queued page: the first round reads it, the second finds nothing.
  testing::add_file(h, "/docs/a.pdf", {"scan"}, {1});
  scripted.replies.push_back(worker::WorkerResponse{worker::response::OcrDone{}});
  EXPECT_TRUE(passes.enrichment_round(*h.ix));
  EXPECT_FALSE(passes.enrichment_round(*h.ix));
  // A new record starts at OcrPass and the OCR pass did the work, so the phase did not change and
  // the worker was kept.
  EXPECT_EQ(scripted.recycles, 0);
  // The second round got by without asking the worker anything.
  EXPECT_EQ(scripted.requests.size(), 1u);
}

// The slice the passes share begins when the main task does, not at the
// first cycle: after a start-up scan longer than the slice, the first cycle
// offers the worker to the pass after the OCR pass first.
TEST(BackgroundPasses, TheFirstSliceIsCountedFromTheMainTasksStart) {
  // Both rows let the same time pass and differ only in whether the begin hook ran before it.
  struct Row {
    const char* name;
    bool begun;  // the main task's start called the hook
    bool figures_first;
  };
  // Begun: the record is 100 s old at the first round, so the slice is over and the order starts
  // at embedding. That pass is switched off, figures works, and the change from OcrPass costs one
  // recycle. Not begun: the record is made in the round itself, 0 s into its slice, so OCR goes
  // first and nothing is recycled.
  for (const Row row : {Row{"begun before a long scan", true, true},
                        Row{"no start: counted from the first cycle", false, false}}) {
    SCOPED_TRACE(row.name);
    testing::IndexerHarness h(false);
    testing::ScriptedServices scripted;
    // Answers by the kind of request instead of from a fixed list, since which kind comes first is
    // what the test finds out.
    scripted.answer = [](const worker::WorkerRequest& req) -> testing::Reply {
      if (const auto* f = std::get_if<worker::request::Figures>(&req)) {
        worker::response::Figures out;
        // Each requested page gets an entry with no figures, under its own page number.
        for (const auto& p : f->pages) out.pages.push_back(records::PageFigures{p.page_num, {}});
        return worker::WorkerResponse{out};
      }
      return worker::WorkerResponse{worker::response::OcrDone{}};
    };
    auto passes = make_background_passes([&](Indexer&) { return scripted.make(); });
    h.settings->update([&](appdata::AppSettings& s) { s.semantic_enabled = false; });
    // Work for the OCR pass (a scanned page) and for the figures pass.
    testing::add_file(h, "/docs/a.pdf",
                      {"scan",
                       "The measured supply current of the regulator stays below the "
                       "rated limit across the whole temperature range."},
                      {1});
    if (row.begun) passes.begin(*h.ix);
    // Derived from the constant, so the advance stays past the slice if its length changes.
    h.clock->advance(kPhaseSlice + 10s);  // the start-up scan
    ASSERT_TRUE(passes.enrichment_round(*h.ix));
    // Has to stop the test on failure: front() on an empty vector is undefined.
    ASSERT_FALSE(scripted.requests.empty());
    EXPECT_EQ(std::holds_alternative<worker::request::Figures>(scripted.requests.front()),
              row.figures_first);
    EXPECT_EQ(scripted.recycles, row.figures_first ? 1 : 0);
  }
}

// Needs the worker program and the OCR models in place, unlike the scripted tests above.
TEST(DefaultPassServices, TalkToTheRealBackgroundWorker) {
  testing::IndexerHarness h;
  // Stops the test here, because the lines below dereference the workers.
  ASSERT_TRUE(h.workers);
  auto services = default_pass_services(*h.ix);
  EXPECT_EQ(services.missing_ocr_model(), std::nullopt);
  // A switch between kinds of work replaces the worker process, so the
  // models of the previous pass are gone.
  const pid_t before = h.workers->background->child_pid();
  // Returns once the replacement can be asked for its process id, so the id is read again straight
  // after the call.
  services.recycle_background();
  const pid_t after = h.workers->background->child_pid();
  EXPECT_NE(before, after);
  EXPECT_GT(after, 0);
  // The fresh worker answers.
  auto reply = services.send_background(worker::WorkerRequest{worker::request::ReadInfo{}});
  // An assertion and not an expectation, since the next line dereferences the reply, which is
  // undefined when it holds an error.
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_TRUE(std::holds_alternative<worker::response::Info>(*reply));
}

}  // namespace
}  // namespace marl_core::indexer
