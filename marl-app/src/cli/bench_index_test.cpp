// The index benchmark: its report, the guard for the application's own
// index, and the real executable on an empty folder.

#include "cli/bench_index.h"

#include <gtest/gtest.h>

#include <fstream>

#include "cli/test_support.h"
#include "testing/temp_dir.h"

namespace marlpdf::cli {
namespace {

using namespace test;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

TEST(IndexBenchmark, Report) {
  marl_core::indexer::BackgroundPassStats stats;
  const struct {
    const char* name;
    IndexBenchCounts counts;
    double tier1;
    milliseconds info, embed, ocr, figures;
    std::uint32_t runs;
    const char* report;
  } rows[] = {
      {"folder without PDFs",
       {0, 0, 0},
       0.004,
       milliseconds(0),
       milliseconds(0),
       milliseconds(0),
       milliseconds(0),
       0,
       "files=0 pages=0\ntier1=0.00s\ninfo=0.00s runs=0 ms/page=0.00\nembed=0.00s runs=0 "
       "ms/page=0.00\n"
       "ocr=0.00s runs=0 ms/page=0.00\nfigures=0.00s runs=0 processed=0 "
       "ms/page=0.00\ndb=/x/index.db\n"},
      {"no pages but time spent",
       {1, 0, 0},
       1.5,
       milliseconds(250),
       milliseconds(0),
       milliseconds(0),
       milliseconds(0),
       1,
       "files=1 pages=0\ntier1=1.50s\ninfo=0.25s runs=1 ms/page=0.00\nembed=0.00s runs=1 "
       "ms/page=0.00\n"
       "ocr=0.00s runs=1 ms/page=0.00\nfigures=0.00s runs=1 processed=0 "
       "ms/page=0.00\ndb=/x/index.db\n"},
      {"figures divide by processed pages",
       {2, 10, 4},
       12.345,
       milliseconds(1000),
       milliseconds(500),
       milliseconds(3000),
       milliseconds(2000),
       3,
       "files=2 pages=10\ntier1=12.35s\ninfo=1.00s runs=3 ms/page=100.00\nembed=0.50s runs=3 "
       "ms/page=50.00\n"
       "ocr=3.00s runs=3 ms/page=300.00\nfigures=2.00s runs=3 processed=4 "
       "ms/page=500.00\ndb=/x/index.db\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    stats.info = {row.info, row.runs};
    stats.embed = {row.embed, row.runs};
    stats.ocr = {row.ocr, row.runs};
    stats.figures = {row.figures, row.runs};
    EXPECT_EQ(index_bench_report(row.counts, row.tier1, stats, "/x/index.db"), row.report);
  }
}

TEST(IndexBenchmark, RecognisesTheApplicationsOwnIndex) {
  marl_testing::TempDir dir;
  const fs::path own = dir / "data" / "index_v2.db";
  fs::create_directories(own.parent_path());
  std::ofstream(own) << "x";
  fs::create_symlink(own, dir / "link.db");
  const struct {
    const char* name;
    fs::path candidate;
    bool own;
  } rows[] = {
      {"same path", own, true},
      {"dots and doubled separators", dir.path().string() + "//data/./index_v2.db", true},
      {"through a symbolic link", dir / "link.db", true},
      {"another file", dir / "data" / "other.db", false},
      {"the default benchmark path", bench_db_path(std::nullopt), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_own_index(row.candidate, own), row.own);
  }
  EXPECT_EQ(bench_db_path(std::string("rel/x.db")), fs::path("rel/x.db"));
  EXPECT_EQ(bench_db_path(std::nullopt).filename(), "index.db");
  EXPECT_EQ(bench_db_path(std::nullopt).parent_path().filename(), "marlpdf-bench");
}

TEST(IndexBenchmark, RefusesToDeleteTheApplicationsIndex) {
  marl_testing::TempDir root;
  fs::create_directories(root / "pdfs");
  const fs::path own = root / "home" / "data" / "MarlPdf" / "data" / "index_v2.db";
  fs::create_directories(own.parent_path());
  std::ofstream(own) << "the user's index";
  const RunResult r =
      run_marlpdf(root, {"--bench-index", (root / "pdfs").string(), "--db", own.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("Error: \"", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("the application's own index"), std::string::npos) << r.err;
  EXPECT_EQ(marl_testing::read_file_bytes(own), "the user's index");
}

TEST(IndexBenchmark, EmptyFolderFromAFreshDatabaseTwice) {
  if (!resources_present()) GTEST_SKIP() << "no native resources; run scripts/setup";
  marl_testing::TempDir root;
  fs::create_directories(root / "pdfs");
  const fs::path db = root / "not" / "yet" / "index.db";
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    if (run == 1)
      std::ofstream(db.string() + "-wal") << "stale";  // must be deleted with the database
    const RunResult r =
        run_marlpdf(root, {"--bench-index", (root / "pdfs").string(), "--db", db.string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 7u) << r.out;
    EXPECT_EQ(lines[0], "files=0 pages=0");
    EXPECT_EQ(lines[2], "info=0.00s runs=0 ms/page=0.00");
    EXPECT_EQ(lines[5], "figures=0.00s runs=0 processed=0 ms/page=0.00");
    EXPECT_EQ(lines[6], "db=" + db.string());
    EXPECT_TRUE(fs::exists(db));
  }
}

}  // namespace
}  // namespace marlpdf::cli
