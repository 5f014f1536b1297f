// The index benchmark: its report, the guard for the application's own
// index, and the real executable on an empty folder.

#include "cli/bench_index.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "cli/test_support.h"
#include "db/index_db.h"
#include "testing/pdf_fixtures.h"
#include "testing/temp_dir.h"

namespace marlpdf::cli {
namespace {

using namespace test;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Calls index_bench_report directly, with no database or program run, and compares the whole text,
// so any change in wording, order or rounding shows.
TEST(IndexBenchmark, Report) {
  marl_core::indexer::BackgroundPassStats stats;
  // One runs value serves all four passes of a row. In the last row 1000 ms of info over 10 pages
  // gives 100.00, while 2000 ms of figures over 4 processed pages gives 500.00; the row before it
  // has time but no pages, which must give 0.00.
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
    // stats is shared between the rows, so each row has to set all four passes or it would inherit
    // the previous one's.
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
  // The file has to exist for fs::equivalent to compare identities. "other.db" is never created,
  // so its row is decided by the normalised paths instead.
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
  // A given path comes back as it is, without being made absolute.
  EXPECT_EQ(bench_db_path(std::string("rel/x.db")), fs::path("rel/x.db"));
  // Only the last two parts are fixed; the folder above them depends on the system's temporary
  // folder.
  EXPECT_EQ(bench_db_path(std::nullopt).filename(), "index.db");
  EXPECT_EQ(bench_db_path(std::nullopt).parent_path().filename(), "marlpdf-bench");
}

TEST(IndexBenchmark, RefusesToDeleteTheApplicationsIndex) {
  marl_testing::TempDir root;
  fs::create_directories(root / "pdfs");
  // This has to be the path that the started program works out for its own index; anywhere else, a
  // different check would refuse the file.
  const fs::path own = root / "home" / "data" / "MarlPdf" / "data" / "index_v2.db";
  fs::create_directories(own.parent_path());
  // Plain text would also be refused for not being an SQLite database, so the message checked
  // below is what shows that the comparison of paths came first.
  std::ofstream(own) << "the user's index";
  const RunResult r =
      run_marlpdf(root, {"--bench-index", (root / "pdfs").string(), "--db", own.string()});
  EXPECT_EQ(r.status, 2) << "refused before any work, like every other refusal";
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("Error: \"", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("the application's own index"), std::string::npos) << r.err;
  // Comparing the bytes shows that the file was neither deleted nor replaced by a new one at the
  // same path.
  EXPECT_EQ(marl_testing::read_file_bytes(own), "the user's index");
}

TEST(IndexBenchmark, EmptyFolderFromAFreshDatabaseTwice) {
  if (!resources_present()) GTEST_SKIP() << "no native resources; run scripts/setup";
  marl_testing::TempDir root;
  fs::create_directories(root / "pdfs");
  // Neither "not" nor "yet" exists, so the first run must make both folders.
  const fs::path db = root / "not" / "yet" / "index.db";
  // The first run starts from nothing; the second meets the index left by the first and must
  // recognise it as the benchmark's own, delete it and succeed again.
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
    // The database stays behind after the run, which is what gives the second round something to
    // delete.
    EXPECT_TRUE(fs::exists(db));
  }
}

// What a path holds, to tell whether a run left it as it was: the bytes of
// a file, the listing of a folder, or the kind of anything else.
std::string snapshot(const fs::path& p) {
  // lstat describes the entry itself, so a link is recorded by its target's name and not by the
  // content behind it.
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return "missing";
  if (S_ISLNK(st.st_mode)) return "link to " + fs::read_symlink(p).string();
  // Must be settled before the read at the end: opening a FIFO that has no writer would block the
  // test.
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISDIR(st.st_mode)) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(p)) {
      // SQLite's shared-memory index changes with every reader: not content.
      if (e.path().filename().string().ends_with("-shm")) continue;
      // Recurses, so a change deep inside a nested folder alters the text of the outermost one.
      names.push_back(e.path().filename().string() + "=" + snapshot(e.path()));
    }
    // A directory iterator promises no order; unsorted, two listings of an unchanged folder could
    // differ.
    std::sort(names.begin(), names.end());
    std::string out = "folder:";
    for (const auto& n : names) out += "\n  " + n;
    return out;
  }
  const std::string bytes = marl_testing::read_file_bytes(p);
  // Size and hash keep a failed comparison short. The hash is compared only within one process,
  // which is as far as std::hash promises equal results.
  return fmt::format("file of {} bytes, hash {:x}", bytes.size(), std::hash<std::string>{}(bytes));
}

// The default database lies in the shared temporary folder: a
// "marlpdf-bench" that another account made there first is refused, not
// written into, and the message says which folder.
TEST(IndexBenchmark, ADefaultFolderThatAnotherAccountMadeIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  marl_testing::TempDir root;
  fs::create_directories(root / "pdfs");
  // No --db is given below, so the program picks its default, which in this test lies under the
  // root's "tmp".
  const fs::path theirs = root / "tmp" / "marlpdf-bench";
  fs::create_directories(theirs);
  // Any owner other than the account running the test would do.
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  // With the folder open to everyone, permissions cannot be the cause of the refusal; only the
  // owner can.
  ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
  const RunResult r = run_marlpdf(root, {"--bench-index", (root / "pdfs").string()});
  // Only failure is required here: an error from making the folders is not built through
  // refused(), unlike the other early exits.
  EXPECT_NE(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.err.find(theirs.string()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("belongs to another user"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(theirs)) << "nothing was made in it";
}

// The user's downloaded models are read only through folders the rule
// takes: a data folder that others may change is not loaded from, and the
// run says why.
TEST(IndexBenchmark, ModelsInAFolderOthersMayChangeAreNotUsed) {
  if (!resources_present()) GTEST_SKIP() << "no native resources; run scripts/setup";
  marl_testing::TempDir root;
  fs::create_directories(root / "pdfs");
  const fs::path shared = root / "shared";
  const fs::path models = shared / "MarlPdf" / "data" / "models";
  fs::create_directories(models / "mdbr-leaf-ir-q8");
  marl_testing::write_file_bytes(models / "mdbr-leaf-ir-q8" / "model.onnx", "planted");
  // Set last and explicitly, because the umask may strip bits when a folder is created. Only this
  // outer folder is opened up, so the check has to look at the folders above the models too.
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  const fs::path db = root / "bench" / "index.db";
  // The extra variable points the program's data folder into the shared one; --db lies outside it,
  // so only the models are affected.
  const RunResult r = run_marlpdf(root, {"--bench-index", (root / "pdfs").string(), "--db",
                                         db.string()},
                                  {"XDG_DATA_HOME=" + shared.string()});
  // Unusable models are no reason to stop: the run goes on with the models folder beside its
  // database.
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("the models in " + models.string() + " are not used: the folder"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("chmod o-w"), std::string::npos) << r.err;
}

// Each row is refused before the database path is touched, so these runs need no native resources.
TEST(IndexBenchmark, AFolderThatIsNotThereOrNotAFolderAndAnEmptyDbAreRefused) {
  marl_testing::TempDir root;
  fs::create_directories(root / "pdfs");
  std::ofstream(root / "file.pdf") << "not a folder";
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* reason;
  } rows[] = {
      {"missing folder",
       {"--bench-index", (root / "nowhere").string(), "--db", (root / "x.db").string()},
       "nowhere does not exist"},
      {"a file as the folder",
       {"--bench-index", (root / "file.pdf").string(), "--db", (root / "x.db").string()},
       "file.pdf is not a folder"},
      {"empty --db", {"--bench-index", (root / "pdfs").string(), "--db", ""}, "--db needs a path"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const RunResult r = run_marlpdf(root, row.args);
    // Status 2 stands for a refusal; a run that fails after starting its work ends with 1.
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Error: \"", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(row.reason), std::string::npos) << r.err;
    // The rows that name x.db would leave it behind if the folder were checked too late.
    EXPECT_FALSE(fs::exists(root / "x.db"));
  }
}

// Each target is built to get as far as one particular check in clear_bench_database, and the
// expected reason names that check.
TEST(IndexBenchmark, DeletesOnlyAnIndexOfItsOwnThatNobodyIsWriting) {
  marl_testing::TempDir root;
  fs::create_directories(root / "pdfs");
  const fs::path targets = root / "targets";
  fs::create_directories(targets / "full-folder");
  std::ofstream(targets / "full-folder" / "notes.txt") << "keep me";
  fs::create_directories(targets / "empty-folder");
  std::ofstream(targets / "thesis.txt") << "four years of work";
  marl_testing::DocSpec doc;
  doc.pages.push_back(marl_testing::text_page({"A paper"}));
  marl_testing::write_pdf(targets / "paper.pdf", doc);
  ASSERT_EQ(::mkfifo((targets / "fifo.db").c_str(), 0600), 0);
  {
    // A genuine SQLite database, so it passes the header check; it has neither a user version nor
    // the expected tables and must be turned down for that.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((targets / "other.db").c_str(), &other), SQLITE_OK);
    sqlite3_exec(other, "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES ('mine');", nullptr,
                 nullptr, nullptr);
    sqlite3_close(other);
  }
  // An index of ours, open in another program that is writing to it.
  auto busy = marl_core::db::open_index_db(targets / "busy.db");
  ASSERT_TRUE(busy.has_value()) << busy.error().message;
  auto& writer = busy->connection;
  // The transaction stays open through all the runs below, with one row not yet committed, so the
  // lock probe of the started program must fail.
  ASSERT_TRUE(
      writer
          .execute_batch("BEGIN EXCLUSIVE; INSERT INTO files(path_key, display_path, file_name, "
                         "mtime_secs, size_bytes, status) VALUES ('k', 'd', 'f', 0, 0, 'indexed');")
          .has_value());
  auto index = marl_core::db::open_index_db(targets / "index.db");
  ASSERT_TRUE(index.has_value());
  // Assigning an empty connection closes the index. It is then idle and valid, so the link to it
  // can be refused only for being a link.
  index->connection = {};
  fs::create_symlink(targets / "index.db", targets / "link.db");
  std::ofstream(targets.string() + "/orphan.db-wal") << "a journal without its database";

  const struct {
    const char* name;
    const char* db;
    const char* reason;
  } rows[] = {
      {"a text file", "thesis.txt", "thesis.txt is not an SQLite database"},
      {"a PDF", "paper.pdf", "paper.pdf is not an SQLite database"},
      {"a folder with files", "full-folder", "full-folder is not a regular file"},
      {"an empty folder", "empty-folder", "empty-folder is not a regular file"},
      {"a FIFO", "fifo.db", "fifo.db is not a regular file"},
      {"another program's database", "other.db", "other.db is not a MarlPdf index"},
      {"an index another program is writing", "busy.db", "busy.db is in use by another program"},
      {"a link to an index", "link.db", "link.db is not a regular file"},
      {"a journal without its database", "orphan.db", "orphan.db-wal exists without its database"},
  };
  // Taken once all targets exist and compared after the last row, so damage by any run to any
  // target shows, not just to the one it was given.
  const std::string before = snapshot(targets);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const RunResult r = run_marlpdf(
        root, {"--bench-index", (root / "pdfs").string(), "--db", (targets / row.db).string()});
    // No row gets past the refusals, so this loop also works without the native resources.
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(row.reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the benchmark deletes only an index of its own"), std::string::npos)
        << r.err;
  }
  EXPECT_EQ(snapshot(targets), before);
  // The writer's transaction was never in danger.
  ASSERT_TRUE(writer.execute_batch("COMMIT;").has_value());
  // The writer is closed first so that the count below comes from a fresh connection and sees what
  // was really committed.
  busy->connection = {};
  auto reread = marl_core::db::open_index_db(targets / "busy.db");
  ASSERT_TRUE(reread.has_value());
  auto count = reread->connection.prepare("SELECT COUNT(*) FROM files");
  ASSERT_TRUE(count.has_value() && count->step().value_or(false));
  // The row inserted before the runs. The fallback of -1 keeps a failed read from passing as a
  // count.
  EXPECT_EQ(count->int64(0).value_or(-1), 1);

  // An index of its own that nobody uses is deleted and started afresh.
  if (resources_present()) {
    // The counterpart to the refusals: the same file that was refused through its link is accepted
    // under its own name. This run does index, hence the condition on the resources.
    const RunResult ok = run_marlpdf(
        root, {"--bench-index", (root / "pdfs").string(), "--db", (targets / "index.db").string()});
    EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
  }
}

// Lets the programs started while it lives grow files to `bytes` at most;
// a write past that fails (as on a full disk) instead of ending the program.
class ChildFileSizeLimit {
 public:
  explicit ChildFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends a process that writes past the limit. An ignored signal stays
    // ignored in a started program, so its write returns an error instead.
    saved_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. Keeping the hard one lets the destructor raise it again
    // without privileges.
    const rlimit limit{bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit binds the test process as well, so an instance should live no longer than the run it
  // is meant for.
  ~ChildFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_signal_);
  }

 private:
  rlimit saved_{};
  void (*saved_signal_)(int) = SIG_DFL;
};

TEST(IndexBenchmark, FilesThatCannotBeStoredFailTheRun) {
  if (!resources_present()) GTEST_SKIP() << "no native resources; run scripts/setup";
  marl_testing::TempDir root;
  fs::create_directories(root / "pdfs");
  // Each file holds 20 pages of 40 lines of 8 words, 6400 different words, so the three together
  // bring 19200 entries that cannot share space.
  for (int f = 0; f < 3; ++f) {
    // Words of their own on every line, so that each file makes the full-text
    // index grow well past the room left.
    marl_testing::DocSpec doc;
    for (int p = 0; p < 20; ++p) {
      std::vector<std::string> lines;
      for (int l = 0; l < 40; ++l) {
        std::string line;
        // The numbers are file, page, line and word: "w0x1x2x3" is the fourth word on the third
        // line of the second page of the first file.
        for (int w = 0; w < 8; ++w) line += fmt::format("w{}x{}x{}x{} ", f, p, l, w);
        lines.push_back(line);
      }
      doc.pages.push_back(marl_testing::text_page(lines, 8));
    }
    // Written before the limit is in force, since it would apply to these files too.
    marl_testing::write_pdf(root / "pdfs" / ("doc" + std::to_string(f) + ".pdf"), doc);
  }
  const fs::path db = root / "full" / "index.db";
  // Declared outside the block so that the result outlives the limit. At 320 KiB, the log of some
  // 260 KiB leaves about 60 KiB to spare.
  RunResult r;
  {
    // Room for the empty index (its log holds some 260 KiB while the schema
    // is made), not for what the files hold.
    ChildFileSizeLimit full(320 * 1024);
    r = run_marlpdf(root, {"--bench-index", (root / "pdfs").string(), "--db", db.string()});
  }
  // Status 1 and not 2: the arguments were fine and the run failed while working.
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "") << "a report as if all was well";
  // Both the files left out and the reason for the pause must reach the user, since no report is
  // printed to hint at either.
  EXPECT_NE(r.err.find("file(s) could not be stored in the index"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Indexing is paused because the disk "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace marlpdf::cli
