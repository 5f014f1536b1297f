/*
 * Benchmarks indexing: it vets the arguments, clears the way for an empty database, indexes one
 * folder through the application's services and prints timings. Control runs straight down
 * run_index_benchmark, and the order matters: nothing is created or deleted until the folder is
 * known to exist and the database path not to be the application's index, and the old database
 * goes before the services open a new one. Failures travel back as values, refusals carrying their
 * own mark, and the report is written only at the very end.
 */
#include "cli/bench_index.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app_services.h"
#include "appdata/app_dirs.h"
#include "appdata/instance_lock.h"
#include "appdata/trusted_path.h"
#include "db/connection.h"
#include "indexer/extraction.h"
#include "indexer/full_scan.h"
#include "indexer/indexer.h"
#include "platform/regular_file.h"

namespace marlpdf::cli {
namespace {

namespace fs = std::filesystem;
namespace db = marl_core::db;
namespace idx = marl_core::indexer;

// Converts the whole seconds and the remainder separately, so that a long duration keeps its
// fraction: 1.5 s becomes 1 + 500000000 / 1e9.
double secs(std::chrono::nanoseconds d) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
  return static_cast<double>(whole.count()) + static_cast<double>((d - whole).count()) / 1e9;
}

// A divisor below 1 gives 0.00 in the report instead of a division by zero; 3 s over 10 pages
// gives 300.
double ms_per(std::chrono::nanoseconds total, std::int64_t divisor) {
  if (divisor < 1) return 0.0;
  return secs(total) * 1000.0 / static_cast<double>(divisor);
}

// Expects a query whose first row holds the number in its first column. A failed prepare, a failed
// step and a missing row each come back as an error, never as a count of 0.
db::DbResult<std::int64_t> count(db::Connection& conn, const char* sql) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(db::no_row_error(sql));
  return stmt->int64(0);
}

// For input turned down before indexing starts; the last field is what sets a refusal apart from a
// run that failed.
std::unexpected<ModeError> refused(std::string message) {
  return std::unexpected(ModeError{std::move(message), false, true});
}

// lstat looks at the name itself, so a link whose target is missing still counts as existing.
bool exists_no_follow(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Whether the file at `path` starts like an SQLite database.
bool has_sqlite_header(const fs::path& path) {
  // Fifteen characters and the NUL fill the array exactly, and all 16 bytes are compared.
  static constexpr char kHeader[16] = "SQLite format 3";  // with its NUL
  auto file = marl_core::platform::open_regular_file(path);
  char head[sizeof kHeader] = {};
  return file && marl_core::platform::read_exact_at(file->fd.get(), 0, head, sizeof head) &&
         std::equal(head, head + sizeof head, kHeader);
}

// Why the database at `path` (a regular SQLite file) is not ours to delete.
std::optional<std::string> not_our_index(const fs::path& path) {
  // Without SQLITE_OPEN_CREATE, a file that has vanished in the meantime is an error and not a new
  // empty database. Write access is asked for because the lock probe below needs it.
  auto conn = db::Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  if (!conn) return fmt::format("{} cannot be opened: {}", path.string(), conn.error().message);
  sqlite3_busy_timeout(conn->raw(), 0);  // a connection in the way answers at once
  // Closing must not checkpoint (and so rewrite) a database that turns out
  // not to be ours: another program's connection does not always stop it.
  sqlite3_db_config(conn->raw(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // All three reads are made before any verdict, so that a locked database can be reported as in
  // use and not as foreign.
  auto version = db::read_user_version(*conn);
  auto files = db::index_table_exists(*conn, "files");
  auto pages = db::index_table_exists(*conn, "pages_meta");
  for (const auto* failed : {&files, &pages}) {
    if (!*failed && failed->error().primary_code() == SQLITE_BUSY)
      return fmt::format("{} is in use by another program", path.string());
  }
  // The error checks come first because the values may be read only when present. SQLite's user
  // version is 0 until a program sets it, so a database that never did fails the test against 1.
  if (!version || !files || !pages || *version < 1 || !*files || !*pages)
    return fmt::format("{} is not a MarlPdf index", path.string());
  // The batch tries to take the write lock and gives it back at once, changing nothing. With the
  // busy timeout at 0, another writer makes it fail immediately.
  if (auto locked = conn->execute_batch("BEGIN EXCLUSIVE; ROLLBACK;"); !locked)
    return fmt::format("{} is in use by another program", path.string());
  return std::nullopt;
}

}  // namespace

// fs::status follows links, so a link to a folder is accepted. The error code keeps it from
// throwing; a status that cannot be determined is reported as not existing.
std::optional<std::string> bench_folder_problem(const std::string& folder) {
  std::error_code ec;
  const auto status = fs::status(folder, ec);
  if (!fs::exists(status)) return fmt::format("{} does not exist", folder);
  if (!fs::is_directory(status)) return fmt::format("{} is not a folder", folder);
  return std::nullopt;
}

// The checks go from the file's type to its content, and the first unlink comes after the last of
// them, so a refusal leaves the database in place.
std::expected<void, std::string> clear_bench_database(const fs::path& path) {
  const std::string main = path.string();
  const auto refuse = [&](std::string why) {
    return std::unexpected(
        fmt::format("{}; the benchmark deletes only an index of its own, so "
                    "give another --db path",
                    std::move(why)));
  };
  struct stat st {};
  if (::lstat(main.c_str(), &st) != 0) {
    // Only ENOENT means that the path is free. Any other failure, such as a folder that may not be
    // searched, says nothing about what is there.
    if (errno != ENOENT) return refuse(fmt::format("{}: {}", main, std::strerror(errno)));
    for (const char* suffix : {"-wal", "-shm"}) {
      // A fresh database beside an old companion would take it for its own.
      if (exists_no_follow(main + suffix))
        return refuse(fmt::format("{}{} exists without its database", main, suffix));
    }
    return {};
  }
  // lstat did not follow a link, so links stop here too, along with folders, FIFOs and devices,
  // before anything tries to open them.
  if (!S_ISREG(st.st_mode)) return refuse(fmt::format("{} is not a regular file", main));
  // A window's index from another environment is not its own index by path,
  // and between its writes it even passes the exclusive-lock test below; the
  // instance lock beside it tells.
  if (marl_core::appdata::instance_lock_held(path.has_parent_path() ? path.parent_path()
                                                                    : fs::path(".")))
    return refuse(fmt::format("{} is the index of a running MarlPdf", main));
  // Done before SQLite is given the file, so a document named by mistake gets a plain reason.
  if (!has_sqlite_header(path)) return refuse(fmt::format("{} is not an SQLite database", main));
  if (auto why = not_our_index(path)) return refuse(std::move(*why));
  // The database goes first: if that fails, its companions stay with it, and a -wal may hold
  // committed changes that the main file lacks.
  if (::unlink(main.c_str()) != 0)
    return std::unexpected(fmt::format("cannot delete {}: {}", main, std::strerror(errno)));
  // The companions are often absent, so a failed unlink is not an error here.
  for (const char* suffix : {"-wal", "-shm"}) ::unlink((main + suffix).c_str());
  return {};
}

// The info, embed and ocr passes are divided by all pages, figures by the processed ones: with 10
// pages of which 4 are processed, 2 s of figures is 500 ms/page, not 200.
std::string index_bench_report(const IndexBenchCounts& c, double tier1,
                               const idx::BackgroundPassStats& s, const fs::path& db_path) {
  std::string out = fmt::format("files={} pages={}\n", c.files, c.pages);
  out += fmt::format("tier1={:.2f}s\n", tier1);
  out += fmt::format("info={:.2f}s runs={} ms/page={:.2f}\n", secs(s.info.total), s.info.runs,
                     ms_per(s.info.total, c.pages));
  out += fmt::format("embed={:.2f}s runs={} ms/page={:.2f}\n", secs(s.embed.total), s.embed.runs,
                     ms_per(s.embed.total, c.pages));
  out += fmt::format("ocr={:.2f}s runs={} ms/page={:.2f}\n", secs(s.ocr.total), s.ocr.runs,
                     ms_per(s.ocr.total, c.pages));
  out += fmt::format("figures={:.2f}s runs={} processed={} ms/page={:.2f}\n", secs(s.figures.total),
                     s.figures.runs, c.processed, ms_per(s.figures.total, c.processed));
  out += fmt::format("db={}\n", db_path.string());
  return out;
}

// Only works out the path and creates nothing; a given path is returned unchanged, relative or
// not.
fs::path bench_db_path(const std::optional<std::string>& db) {
  if (db) return fs::path(*db);
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  return tmp / "marlpdf-bench" / "index.db";
}

bool is_own_index(const fs::path& candidate, const fs::path& own_index) {
  std::error_code ec;
  // Compares file identity, which sees through links but needs existing files; otherwise the
  // normalised paths below decide.
  if (fs::equivalent(candidate, own_index, ec)) return true;
  const fs::path a = fs::weakly_canonical(fs::absolute(candidate, ec), ec);
  std::error_code ec2;
  const fs::path b = fs::weakly_canonical(fs::absolute(own_index, ec2), ec2);
  // A failed resolution can leave an empty path, and two empty paths must not count as the same
  // file.
  return !a.empty() && a == b;
}

std::expected<void, ModeError> run_index_benchmark(const std::string& folder,
                                                   const std::optional<std::string>& db) {
  // Checked first, so that a mistyped folder never costs an existing benchmark database.
  if (auto problem = bench_folder_problem(folder)) return refused(std::move(*problem));
  if (db && db->empty()) return refused("--db needs a path");
  const fs::path db_path = bench_db_path(db);
  const auto dirs = marl_core::appdata::resolve_app_dirs();
  if (dirs && is_own_index(db_path, marl_core::appdata::index_db_path(*dirs)))
    return refused(
        fmt::format("{} is the application's own index; the benchmark deletes its "
                    "database, so give another path",
                    db_path.string()));

  // The default folder lies in the shared temporary folder: one that
  // another account made there first (or a link of theirs) is refused, not
  // written into.
  if (db_path.has_parent_path()) {
    // A bare file name such as "x.db" has no parent folder to make, hence the condition around
    // this.
    if (auto made = marl_core::appdata::make_trusted_folders(db_path.parent_path(), 0700); !made)
      return std::unexpected(ModeError{fmt::format(
          "cannot create {}: {}", db_path.parent_path().string(), made.error().message)});
  }
  if (auto cleared = clear_bench_database(db_path); !cleared) return refused(cleared.error());

  AppServicesConfig config;
  config.db_path = db_path;
  // Else the benchmark's own, beside its database (a folder made through
  // the rule above).
  config.models_dir = (db_path.has_parent_path() ? db_path.parent_path() : fs::path(".")) / "models";
  // The user's downloaded models are loaded by path: only when the rule
  // takes the folders on the way (a missing folder holds nothing to load).
  if (dirs) {
    const fs::path users = marl_core::appdata::models_dir(*dirs);
    if (auto checked = marl_core::appdata::trusted_folder(users); checked ||
                                                                  checked.error().code == ENOENT)
      config.models_dir = users;
    else
      std::fprintf(stderr, "the models in %s are not used: %s\n", users.c_str(),
                   checked.error().message.c_str());
  }
  config.settings.roots = {fs::path(folder)};
  // config is moved from here on; the report uses db_path instead. The references taken below
  // belong to services, which must outlive them.
  auto services = AppServices::start(std::move(config));
  if (!services) return std::unexpected(ModeError{services.error().message});
  idx::Indexer& indexer = (*services)->indexer();
  idx::IndexDbWriter& writer = (*services)->writer();

  // The clock starts after the services are up, so tier1 covers planning and scanning but not
  // start-up.
  const auto start = std::chrono::steady_clock::now();
  if (auto scanned = idx::plan_and_scan(indexer); !scanned)
    return std::unexpected(ModeError{scanned.error()});
  const double tier1 = secs(std::chrono::steady_clock::now() - start);

  auto passes = idx::default_pass_services(indexer);
  const auto stats = idx::run_background_passes(indexer, passes, idx::read_document_info_pass);
  // Without this check, timings of an incomplete index would be printed as a normal result.
  if (auto failure = idx::unstored_summary(indexer))
    return std::unexpected(ModeError{std::move(*failure)});

  IndexBenchCounts counts;
  auto files =
      writer.with([](db::Connection& conn) { return count(conn, "SELECT COUNT(*) FROM files"); });
  if (!files) return std::unexpected(ModeError{files.error().message});
  auto pages = writer.with(
      [](db::Connection& conn) { return count(conn, "SELECT COUNT(*) FROM pages_meta"); });
  if (!pages) return std::unexpected(ModeError{pages.error().message});
  counts.files = *files;
  counts.pages = *pages;
  // The number that figures is divided by: it can be smaller than the page count, since pages of
  // the listed kinds or without finished layout are left out.
  auto processed = writer.with([](db::Connection& conn) {
    return count(conn,
                 "SELECT COUNT(*) FROM pages_meta WHERE layout_done = 1 AND kind NOT IN (3, 4, 5)");
  });
  counts.processed = processed ? *processed : 0;
  const std::string report = index_bench_report(counts, tier1, stats, db_path);
  std::fwrite(report.data(), 1, report.size(), stdout);
  std::fflush(stdout);
  return {};
}

}  // namespace marlpdf::cli
