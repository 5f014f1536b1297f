// Small rules of the controller that are functions of their inputs: when the
// idle timer unloads the interactive worker, the refine panel's date
// windows, and the steps over snippets, paths and word lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>

#include "controller/core/idle_recycle.h"
#include "controller/search/date_windows.h"
#include "controller/viewer/highlight_steps.h"
#include "controller/viewer/viewer_open.h"
#include "testing/scoped_env.h"
#include "worker/protocol.h"

namespace marlpdf::controller {
namespace {

using std::chrono::seconds;

// The rows pair three window states (shown, hidden, absent) with models loaded or not, at 299 and
// 300 seconds. Without loaded models the worker stays at either time. With them a hidden or absent
// window lets it go at 299 already, while a visible one holds it until 300.
TEST(IdleRecycling, DecisionTable) {
  struct Row {
    bool present, visible, models;
    int idle_s;
    bool recycle;
  };
  const Row rows[] = {
      {true, true, true, 299, false},    {true, true, true, 300, true},
      {true, true, false, 300, false},   {true, true, false, 299, false},
      {true, false, true, 299, true},    {true, false, true, 300, true},
      {true, false, false, 299, false},  {true, false, false, 300, false},
      {false, false, true, 299, true},   {false, false, true, 300, true},
      {false, false, false, 299, false}, {false, false, false, 300, false},
  };
  for (const auto& row : rows) {
    IdleTickInputs in;
    in.window_present = row.present;
    in.window_visible = row.visible;
    in.models_loaded = row.models;
    // The extra 999 ms puts the 299 rows at 299.999 s, so a rule that rounded up to whole seconds
    // would recycle too early and fail the visible row.
    in.idle = seconds(row.idle_s) + std::chrono::milliseconds(999);
    EXPECT_EQ(should_recycle_interactive_worker(in), row.recycle)
        << "present " << row.present << " visible " << row.visible << " models " << row.models
        << " idle " << row.idle_s;
  }
}

class DateWindows : public ::testing::Test {
 protected:
  // The C library keeps the zone it last read, so a changed TZ counts for the date functions only
  // after tzset.
  void zone(const char* tz) {
    env_.set("TZ", tz);
    tzset();
  }
  // Declared first, so it runs after env_ has put TZ back.
  struct ReadZoneAgain {
    ~ReadZoneAgain() { tzset(); }
  } read_zone_again_;
  marl_testing::ScopedEnv env_;
};

// Kinds 1 to 4 are today, week, month and year, and a week starts on Monday. Noon UTC on
// 2024-03-04 is 13:00 in Berlin, so today began 46800 seconds earlier, at 1709506800; in UTC it
// began 43200 seconds earlier.
TEST_F(DateWindows, StartsOfTheWindows) {
  struct Row {
    const char* name;
    const char* tz;
    std::time_t now;
    int kind;
    std::optional<std::int64_t> start;
  };
  const Row rows[] = {
      // Monday 2024-03-04, noon UTC, in Berlin.
      {"today", "Europe/Berlin", 1709553600, 1, 1709506800},
      {"a week from Monday on a Monday", "Europe/Berlin", 1709553600, 2, 1709506800},
      {"month", "Europe/Berlin", 1709553600, 3, 1709247600},
      {"year", "Europe/Berlin", 1709553600, 4, 1704063600},
      {"the same day in another zone", "UTC", 1709553600, 1, 1709510400},
      // Wednesday 2025-01-01.
      {"1 January: today", "UTC", 1735732800, 1, 1735689600},
      {"1 January: month", "UTC", 1735732800, 3, 1735689600},
      {"1 January: year", "UTC", 1735732800, 4, 1735689600},
      {"1 January: the week began last year", "UTC", 1735732800, 2, 1735516800},
      // The Azores: no midnight on 2024-03-31, midnight twice on 2024-10-27.
      {"no local midnight: 01:00", "Atlantic/Azores", 1711886400, 1, 1711846800},
      {"midnight twice: the earlier", "Atlantic/Azores", 1730030400, 1, 1729987200},
      {"kind 0", "UTC", 1735732800, 0, std::nullopt},
      {"kind 5", "UTC", 1735732800, 5, std::nullopt},
  };
  for (const auto& row : rows) {
    // The function takes only the kind and the time and finds the zone in the process, so each row
    // has to set it before the call.
    zone(row.tz);
    EXPECT_EQ(local_date_window_start(row.kind, row.now), row.start) << row.name;
  }
}

TEST(HighlightSteps, SnippetRuns) {
  const std::string open = "\xEE\x80\x80", close = "\xEE\x80\x81";
  EXPECT_EQ(snippet_highlight_terms("a " + open + "volt" + close + " b " + open + "µF" + close),
            (std::vector<std::string>{"volt", "µF"}));
  // A run with nothing between its markers gives no term, and neither does one whose closing
  // marker is absent.
  EXPECT_TRUE(snippet_highlight_terms(open + close + " " + open + "never closed").empty());
  // A second opening marker starts the run afresh, so "x " is dropped and only "y" comes out.
  EXPECT_EQ(snippet_highlight_terms(open + "x " + open + "y" + close),
            std::vector<std::string>{"y"});
}

TEST(HighlightSteps, PathComponentsOnLinux) {
  // The root, "." and ".." are left out but not resolved: "Docs" stays although ".." follows it.
  EXPECT_EQ(collect_path_components("/home/u/./Docs/../x.pdf"),
            (std::vector<std::string>{"home", "u", "Docs", "x.pdf"}));
  EXPECT_TRUE(collect_path_components("/").empty());
  EXPECT_TRUE(collect_path_components("./..").empty());
}

TEST(HighlightSteps, FindTermInWords) {
  const std::vector<WordRecord> words = {{"Voltage", 1, 0}, {"ripple", 2, 1}, {"VOLT", 3, 0}};
  // The match ignores case and accepts the start of a longer word, so "volt" finds "Voltage" and
  // "VOLT" but not "ripple". The last argument caps the number of hits, which the call with 1
  // shows.
  const auto found = find_term_in_words(words, "volt", 5);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].position, 0u);
  EXPECT_EQ(found[1].number, 3u);
  EXPECT_EQ(find_term_in_words(words, "volt", 1).size(), 1u);
  EXPECT_EQ(find_term_in_words(words, "", 10).size(), 3u) << "an empty term finds every word";
}

TEST(HighlightTerms, ALongQueryIsCutAtWholeTermsToWhatARenderTakesSnippetTermsFirst) {
  std::string query;
  for (int i = 0; i < 700; ++i) {
    std::string word = "qx";
    // Writes i as six base-26 digits, lowest first: 0 gives "qxaaaaaa" and 27 gives "qxbbaaaa".
    // The 700 words are therefore distinct, 8 bytes long, and none is a prefix of another.
    for (int n = i, k = 0; k < 6; ++k, n /= 26) word += static_cast<char>('a' + n % 26);
    query += word + " ";
  }
  // Last in the query, this term would be the first to fall to a plain cut from the end; it
  // survives because the snippet holds "Ripple".
  query += "ripple";
  const auto terms = page_highlight_terms(query, {}, {"Ripple", "current"}, false);
  std::size_t total = 0;
  for (const auto& term : terms) {
    // A term cut in its middle would have another length than 6, 7 or 8 and fail here.
    EXPECT_EQ(term.size(), term == "ripple" ? 6u : term == "current" ? 7u : 8u) << term;
    total += term.size();
  }
  EXPECT_LE(total, marl_core::worker::request::kMaxRenderTermsBytes);
  // With 8 bytes or more to spare another query word would have fitted, so the cut must not come
  // earlier than needed.
  EXPECT_GT(total, marl_core::worker::request::kMaxRenderTermsBytes - 8);
  EXPECT_NE(std::find(terms.begin(), terms.end(), "ripple"), terms.end());
  EXPECT_NE(std::find(terms.begin(), terms.end(), "current"), terms.end());
  EXPECT_EQ(terms.front(), "qxaaaaaa") << "the kept terms stay in their order";
}

TEST(HighlightTerms, LongerSnippetTermsReplaceTheirPrefixes) {
  struct Row {
    const char* name;
    const char* query;
    std::vector<std::string> published, snippet;
    bool case_sensitive;
    std::vector<std::string> terms;
  };
  // In the match-case row "Volt" is a prefix of "Voltage" and goes, while "volt" differs in case
  // and stays beside it. The last row has no snippet terms, so the published ones follow the
  // query's.
  const Row rows[] = {
      {"the hit highlights a longer word", "volt", {}, {"voltage"}, false, {"voltage"}},
      {"match case: only the same case gives way",
       "Volt volt",
       {},
       {"Voltage"},
       true,
       {"volt", "Voltage"}},
      {"no hit: the query and the published terms",
       "ripple",
       {"noise"},
       {},
       false,
       {"ripple", "noise"}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(page_highlight_terms(row.query, row.published, row.snippet, row.case_sensitive),
              row.terms)
        << row.name;
  EXPECT_FALSE(is_not_prefix_of_longer_term({"Voltage"}, false, "volt"));
  EXPECT_TRUE(is_not_prefix_of_longer_term({"Voltage"}, true, "volt"));
  EXPECT_TRUE(is_not_prefix_of_longer_term({"volt"}, false, "volt")) << "not longer";
}

TEST(RenderKeys, DifferWhenTheImageWould) {
  RenderKey base{"/a/x.pdf", {"volt"}, 10, 2, 96, 0, 0, 0};
  EXPECT_FALSE(render_key_differs(base, base));
  // A doubled slash names the same file and must not cause a new render; a change of letter case
  // in the path, tried below, must.
  RenderKey same_path = base;
  same_path.path = "/a//x.pdf";
  EXPECT_FALSE(render_key_differs(base, same_path));
  // Each change is made to a fresh copy of the base, one field at a time, so a field that the
  // comparison forgot fails by itself.
  for (auto change : std::vector<std::function<void(RenderKey&)>>{
           [](RenderKey& k) { k.path = "/a/X.pdf"; }, [](RenderKey& k) { k.page = 3; },
           [](RenderKey& k) { k.resolution = 144; }, [](RenderKey& k) { k.terms = {}; },
           [](RenderKey& k) { k.mtime_ns = 11; }, [](RenderKey& k) { k.flag = 1; }}) {
    RenderKey other = base;
    change(other);
    EXPECT_TRUE(render_key_differs(base, other));
  }
}

}  // namespace
}  // namespace marlpdf::controller
