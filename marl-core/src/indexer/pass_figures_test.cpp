#include "indexer/pass_figures.h"

#include <gtest/gtest.h>

#include "indexer/pass_test_support.h"
#include "worker/figures_layout.h"

namespace marl_core::indexer {
namespace {

using testing::add_file;
using testing::IndexerHarness;
using testing::LogCapture;
using testing::Reply;
using testing::ScriptedServices;

std::vector<std::string> prose_pages(int n) {
  std::vector<std::string> pages;
  for (int i = 0; i < n; ++i) {
    // Each page its own words: lines repeated on every page would be taken
    // for page chrome.
    const std::string tag{static_cast<char>('a' + i % 26), static_cast<char>('a' + i / 26)};
    pages.push_back("Section " + tag +
                    " of the report. The measured supply current of the regulator stays below the "
                    "rated limit across the whole "
                    "temperature range, as the figure on this page shows for every load step.");
  }
  return pages;
}

Reply figures_for(const worker::WorkerRequest& req) {
  const auto& f = std::get<worker::request::Figures>(req);
  worker::response::Figures out;
  for (const auto& p : f.pages) {
    out.pages.push_back(records::PageFigures{
        p.page_num, {records::FigureBox{"chart", {0.1F, 0.1F, 0.5F, 0.5F}, 0.9F, "load current"}}});
  }
  return worker::WorkerResponse{out};
}

std::vector<std::uint32_t> page_nums(const worker::WorkerRequest& req) {
  std::vector<std::uint32_t> out;
  for (const auto& p : std::get<worker::request::Figures>(req).pages) out.push_back(p.page_num);
  return out;
}

TEST(FigurePass, SixPagesPerRequestOneFileAtATime) {
  IndexerHarness h(false);
  add_file(h, "/docs/a.pdf", prose_pages(14));
  add_file(h, "/docs/b.pdf", prose_pages(2));
  ScriptedServices scripted;
  scripted.answer = figures_for;
  auto services = scripted.make();
  std::vector<std::vector<std::uint32_t>> sent;
  std::vector<std::uint64_t> pending;
  while (figure_pass(*h.ix, services)) {
    sent.push_back(page_nums(scripted.requests.back()));
    for (const auto& e : testing::events_of<event::FigurePagesPending>(h.drain()))
      pending.push_back(e.pages);
  }
  using V = std::vector<std::uint32_t>;
  EXPECT_EQ(sent, (std::vector<V>{{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {13, 14}, {1, 2}}));
  EXPECT_EQ(pending, (std::vector<std::uint64_t>{10, 4, 2, 0}));
  EXPECT_EQ(std::get<worker::request::Figures>(scripted.requests[0]).path, "/docs/a.pdf");
  EXPECT_TRUE(std::get<worker::request::Figures>(scripted.requests[0]).pages[0].native_text);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM figures"), 16);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM pages_meta WHERE layout_done = 0"), 0);
}

// The pass lets go of the writer while the worker works. A re-extraction of
// the changed file meanwhile deletes its pages and inserts new ones, which
// the full-text table gives the same rowids; the late answer, a result or a
// give-up, must not land on those new pages, which wait for their own turn.
TEST(FigurePass, AnAnswerThatComesAfterAReExtractionLeavesTheNewPagesWaiting) {
  const struct {
    const char* name;
    std::function<Reply(const worker::WorkerRequest&)> answer;
  } cases[] = {
      {"figures found", figures_for},
      {"given up", [](const worker::WorkerRequest&) { return testing::error_reply("bad page", false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IndexerHarness h(false);
    add_file(h, "/docs/a.pdf", prose_pages(2));
    const auto rowids = h.strings("SELECT rowid FROM pages_meta ORDER BY rowid");
    ScriptedServices scripted;
    scripted.answer = [&](const worker::WorkerRequest& req) {
      auto renamed = prose_pages(3);
      renamed.erase(renamed.begin());  // other text on both pages
      add_file(h, "/docs/a.pdf", renamed, {}, 2000);
      return c.answer(req);
    };
    auto services = scripted.make();
    EXPECT_TRUE(figure_pass(*h.ix, services));
    ASSERT_EQ(h.strings("SELECT rowid FROM pages_meta ORDER BY rowid"), rowids)
        << "the new pages took the old rowids";
    EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM figures"), 0);
    EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM pages_meta WHERE layout_done = 0"), 2);
    EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM pages_fts WHERE tags <> '' OR figure <> ''"), 0);
    // Their own turn stores their own results.
    scripted.answer = figures_for;
    EXPECT_TRUE(figure_pass(*h.ix, services));
    EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM figures"), 2);
    EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM pages_meta WHERE layout_done = 0"), 0);
  }
}

// A layout model that is present but cannot be loaded is not loaded again
// at every cycle: one WARN line, a growing wait, a try when it ran out or
// the model changed; the pages keep waiting, unmarked.
TEST(FigurePass, ADetectorThatCannotBeLoadedIsAskedAgainOnlyAfterAWaitOrAChange) {
  IndexerHarness h(false);
  add_file(h, "/docs/a.pdf", prose_pages(2));
  testing::BrokenModelWorker broken(h, {worker::kLayoutModelFile});
  LogCapture log;
  const auto cycles = [&](int n) {
    for (int i = 0; i < n; ++i) EXPECT_FALSE(figure_pass(*h.ix, broken.services));
  };
  cycles(40);
  EXPECT_EQ(broken.requests, 1);
  EXPECT_EQ(log.count_containing("figure layout failed: Failed to load layout detector"), 1u)
      << ::testing::PrintToString(log.lines());
  h.clock->advance(kStoragePauseFirst);
  cycles(40);
  EXPECT_EQ(broken.requests, 2);
  EXPECT_EQ(broken.recycles, 0) << "the worker is not replaced for a try with the same files";
  broken.change_model(worker::kLayoutModelFile);
  cycles(10);
  EXPECT_EQ(broken.requests, 3);
  EXPECT_EQ(broken.recycles, 1) << "on a fresh worker";
  EXPECT_EQ(log.lines().size(), 1u) << "later failures log at debug level";
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM pages_meta WHERE layout_done = 1"), 0);
}

TEST(FigurePass, ContentsAndQueuedPagesAreNotSent) {
  IndexerHarness h(false);
  const auto id = add_file(h, "/docs/a.pdf", prose_pages(3), {3});
  testing::exec(
      h, "UPDATE pages_meta SET kind = 3 WHERE page_num = 1 AND file_id = " + std::to_string(id));
  ScriptedServices scripted;
  scripted.answer = figures_for;
  auto services = scripted.make();
  EXPECT_TRUE(figure_pass(*h.ix, services));
  ASSERT_EQ(scripted.requests.size(), 1u);
  EXPECT_EQ(page_nums(scripted.requests[0]), std::vector<std::uint32_t>{2});
  EXPECT_EQ(testing::events_of<event::FigurePagesPending>(h.drain()),
            std::vector<event::FigurePagesPending>{{0}});
  EXPECT_EQ(h.int_value("SELECT layout_done FROM pages_meta WHERE page_num = 1"), 1);
  EXPECT_FALSE(figure_pass(*h.ix, services));
}

struct FailureCase {
  const char* name;
  std::function<Reply(const worker::WorkerRequest&)> answer;
  const char* log;
  int passes_until_marked;  // passes with work before the pages are marked; 0: never (no work
                            // reported)
};

class FigureFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FigureFailureTest, FailuresEndWithThePagesMarkedOrWaiting) {
  const auto& c = GetParam();
  IndexerHarness h(false);
  add_file(h, "/docs/a.pdf", prose_pages(2));
  ScriptedServices scripted;
  scripted.answer = c.answer;
  auto services = scripted.make();
  LogCapture log;
  int worked = 0;
  while (figure_pass(*h.ix, services)) ++worked;
  EXPECT_EQ(worked, c.passes_until_marked);
  EXPECT_GE(log.count_containing(c.log), 1u) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM pages_meta WHERE layout_done = 1"),
            c.passes_until_marked ? 2 : 0);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM figures"), 0);
  EXPECT_TRUE(testing::events_of<event::IndexChanged>(h.drain()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FigureFailureTest,
    ::testing::Values(
        FailureCase{"PermanentError", [](auto&) { return testing::error_reply("bad page", false); },
                    "figure layout failed: bad page", 1},
        FailureCase{
            "UnexpectedReply",
            [](auto&) -> Reply { return worker::WorkerResponse{worker::response::Words{}}; },
            "figure layout returned unexpected response", 1},
        // Failures that may pass get three tries before the pages are given up.
        FailureCase{"WorkerCrash", [](auto&) { return testing::crash("worker process exited"); },
                    "figure layout error: worker process exited", 3},
        FailureCase{"FileBusy",
                    [](auto&) {
                      return testing::error_reply("Failed to open file for figures: busy", true);
                    },
                    "figure layout failed: Failed to open file", 3},
        // A model or library the worker cannot load: nothing is marked and the
        // pass reports no work.
        FailureCase{"DetectorUnloadable",
                    [](auto&) {
                      return testing::error_reply("Failed to load layout detector: no runtime",
                                                  true);
                    },
                    "figure layout failed: Failed to load layout detector", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A batch whose results cannot be stored keeps its pages waiting, with no
// figures and no part of the results, for the tries of a failure that may
// pass: stored whole once the fault is gone, given up (marked done without
// figures) when it stays.
TEST(FigurePass, AFailedStoreIsTriedAgainThenStoredOrGivenUp) {
  for (const bool fault_stays : {false, true}) {
    SCOPED_TRACE(fault_stays ? "the fault stays" : "the fault goes");
    IndexerHarness h(false);
    add_file(h, "/docs/a.pdf", prose_pages(2));
    h.exec(
        "CREATE TEMP TRIGGER no_second BEFORE INSERT ON figures WHEN NEW.page_num = 2 "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    ScriptedServices scripted;
    scripted.answer = figures_for;
    auto services = scripted.make();
    LogCapture log;
    for (int attempt = 1; attempt < kFigureBatchTries; ++attempt) {
      EXPECT_TRUE(figure_pass(*h.ix, services));
      EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM pages_meta WHERE layout_done = 0"), 2);
      EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM figures"), 0);
      EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM pages_fts WHERE figure <> ''"), 0);
    }
    if (!fault_stays) h.exec("DROP TRIGGER no_second");
    EXPECT_TRUE(figure_pass(*h.ix, services));
    EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM pages_meta WHERE layout_done = 1"), 2);
    EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM figures"), fault_stays ? 0 : 2);
    EXPECT_EQ(log.count_containing("storing figures of /docs/a.pdf failed: "),
              static_cast<std::size_t>(kFigureBatchTries - (fault_stays ? 0 : 1)));
    EXPECT_FALSE(figure_pass(*h.ix, services));
  }
}

TEST(FigurePass, SwitchedOffOrWithoutTheModelNothingIsListed) {
  for (bool ocr_enabled : {false, true}) {
    IndexerHarness h(false);
    const auto id = add_file(h, "/docs/a.pdf", prose_pages(2));
    testing::exec(
        h, "UPDATE pages_meta SET kind = 3 WHERE page_num = 1 AND file_id = " + std::to_string(id));
    h.settings->update([&](appdata::AppSettings& s) { s.ocr_enabled = ocr_enabled; });
    ScriptedServices scripted;
    scripted.layout_model = !ocr_enabled;  // the model is missing when OCR is on
    auto services = scripted.make();
    EXPECT_FALSE(figure_pass(*h.ix, services));
    EXPECT_TRUE(scripted.requests.empty());
    EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM pages_meta WHERE layout_done = 1"), 0);
  }
}

}  // namespace
}  // namespace marl_core::indexer
