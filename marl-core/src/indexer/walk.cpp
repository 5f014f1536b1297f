/*
 * Searches folder trees for PDFs and collects the new or changed files, the paths seen and the
 * folders that could not be listed. walk_roots_blocking starts a walk and turns its exceptions
 * into an error string. walk_roots checks and lists each root on the calling thread, then hands
 * the subfolders to parallel_walk, whose threads share one stack of folders. Both go through
 * walk_directory, which reads a single folder and returns its subfolders instead of descending.
 * Each thread fills its own WalkResult and merges it under a lock at the end, while the progress
 * counters and the cancel flag are shared during the walk.
 */
#include "indexer/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "indexer/roots.h"
#include "runtime/logging.h"
#include "text/unicode.h"

namespace marl_core::indexer {
namespace fs = std::filesystem;

namespace {

constexpr auto kReportInterval = std::chrono::milliseconds(200);

// Owns one open folder listing.
class DirListing {
 public:
  explicit DirListing(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
      return;
    }
    // On success the stream owns fd and closedir closes it; on failure fd is still ours. errno is
    // saved before close, which may overwrite it.
    dir_ = ::fdopendir(fd);
    if (dir_ == nullptr) {
      error_ = errno;
      ::close(fd);
    }
  }
  ~DirListing() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  DirListing(const DirListing&) = delete;
  DirListing& operator=(const DirListing&) = delete;

  bool ok() const { return dir_ != nullptr; }
  int error() const { return error_; }  // errno of a failed open
  // Valid only while ok() is true, since dirfd needs an open stream.
  int fd() const { return ::dirfd(dir_); }

  // The next entry other than "." and "..", or nullptr at the end.
  const dirent* next() {
    while (true) {
      errno = 0;
      const dirent* e = ::readdir(dir_);
      if (e == nullptr) return nullptr;
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      // The entry belongs to the stream and may be overwritten by the following call, so its name
      // must be used or copied before then.
      return e;
    }
  }

 private:
  DIR* dir_ = nullptr;
  int error_ = 0;
};

// Logs one WARN per path for the life of the process: a folder that cannot
// be read stays so from scan to scan, and one line says so.
void warn_skipped_once(const paths::PathRecord& rec, std::string_view why) {
  static std::mutex mutex;
  static std::unordered_set<std::string> warned;
  {
    // Walk threads can get here together, so the set is locked. The lock ends before the log line
    // is written, and insert tells which caller came first.
    std::lock_guard lock(mutex);
    if (!warned.insert(rec.key).second) return;
  }
  runtime::logger_for("marl_core::indexer")
      ->warn("{}; skipped: {}", why, paths::path_display_text(rec.path));
}

// A folder that cannot be listed, unless it is simply gone.
void warn_unlistable(const paths::PathRecord& rec, int error) {
  // The folder may vanish between being found and being opened. Only the warning is dropped; the
  // callers still record the folder as unreadable.
  if (error == ENOENT) return;
  warn_skipped_once(rec, fmt::format("folder cannot be read ({})", std::strerror(error)));
}

// Looks the name up relative to the open folder and does not follow a symlink, so st describes the
// link itself. Callers read the mode from st, which is meaningful only when facts are returned.
std::optional<FileFacts> lstat_at(int dirfd, const char* name, struct stat& st) {
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return FileFacts{mtime_from_stat_secs(st.st_mtim.tv_sec), static_cast<std::uint64_t>(st.st_size)};
}

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::Symlink;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISREG(mode)) return EntryKind::Regular;
  return EntryKind::Other;
}

bool has_known_row_under(const KnownRows& known, const paths::PathRecord& root) {
  return std::any_of(known.begin(), known.end(),
                     [&](const auto& row) { return paths::path_key_has_prefix(row.first, root); });
}

bool excluded_by(const paths::PathRecord& rec, std::span<const paths::PathRecord> excluded) {
  return std::any_of(excluded.begin(), excluded.end(), [&](const paths::PathRecord& ex) {
    return paths::path_key_has_prefix(rec, ex);
  });
}

// Found and unreadable entries are appended without a duplicate check, in whatever order the
// threads finish. The caller must hold the lock that guards the target.
void merge_into(WalkResult& into, WalkResult&& from) {
  for (auto& u : from.unreadable) into.unreadable.push_back(std::move(u));
  for (auto& f : from.found) into.found.push_back(std::move(f));
  for (auto& s : from.seen) into.seen.insert(s);  // the first record for a key stays
}

}  // namespace

// Members are initialised in declaration order, so clock_ must be declared before last_report_,
// which reads it. Starting at the current time holds the first report back for a full interval.
WalkProgress::WalkProgress(EventSender events, std::shared_ptr<Clock> clock)
    : events_(std::move(events)), clock_(std::move(clock)), last_report_(clock_->now()) {}

void WalkProgress::folder_searched() {
  ++folders_;
  offer_report();
}

void WalkProgress::pdf_found() {
  ++pdfs_;
  offer_report();
}

// A thread that finds another one reporting moves on instead of waiting. No count is lost, because
// the counters were raised before this call. 199 ms after the last report nothing is sent; at 200
// ms the next one goes out.
void WalkProgress::offer_report() {
  std::unique_lock lock(report_mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  const Instant now = clock_->now();
  if (now - last_report_ < kReportInterval) return;
  last_report_ = now;
  events_.send(event::ScanProgress{folders_.load(), pdfs_.load()});
}

void WalkProgress::send_final() const { events_.send(event::ScanProgress{folders_.load(), pdfs_.load()}); }

// Compares the last four bytes without regard to ASCII case: "a.PDF" matches, "pdf" is too short,
// and a file named just ".pdf" matches too.
bool is_pdf_path(const fs::path& path) {
  if (!path.has_filename()) return false;
  const std::string name = path.filename().string();
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (auto& c : tail) c = text::ascii_lower(c);
  return tail == ".pdf";
}

std::uint32_t folder_priority_key(const fs::path& path) { return is_not_known_user_folder(path) ? 0 : 10; }

// Searches the whole path, not just its last part, so everything below a "Documents" folder counts
// as known, and so does a folder called "documentation".
bool is_not_known_user_folder(const fs::path& path) {
  const std::string lower = text::to_lower(paths::path_display_text(path));
  return lower.find("download") == std::string::npos && lower.find("desktop") == std::string::npos &&
         lower.find("document") == std::string::npos;
}

// Known user folders come first and the sort keeps the given order within both groups: /srv,
// /home/u/Desktop, /opt becomes /home/u/Desktop, /srv, /opt.
void sort_roots_by_priority(std::vector<fs::path>& roots) {
  std::stable_sort(roots.begin(), roots.end(), [](const fs::path& a, const fs::path& b) {
    return !is_not_known_user_folder(a) && is_not_known_user_folder(b);
  });
}

bool file_is_unchanged(const db::FileRowFacts& row, std::int64_t mtime_secs, std::uint64_t size_bytes) {
  if (row.mtime_secs != mtime_secs || row.size_bytes != static_cast<std::int64_t>(size_bytes)) return false;
  // An outdated extract_version makes only Indexed and PartialOcr rows count as changed. Rows with
  // another status stay unchanged as long as time and size match.
  const bool text_status = row.status == db::FileStatus::Indexed || row.status == db::FileStatus::PartialOcr;
  return !(row.extract_version < kExtractVersion && text_status);
}

std::vector<fs::path> walk_directory(const fs::path& dir, bool at_drive_root, const WalkContext& ctx,
                                     WalkResult& result) {
  std::vector<fs::path> subdirs;
  ctx.progress.folder_searched();
  DirListing listing(dir);
  if (!listing.ok()) {
    paths::PathRecord rec = paths::make_path_key(dir);
    warn_unlistable(rec, listing.error());
    result.unreadable.push_back(std::move(rec));
    return subdirs;
  }
  std::uint32_t priority = folder_priority_key(dir);
  while (const dirent* e = listing.next()) {
    // Cancelling returns the subfolders gathered so far, and the result stays partial without any
    // mark of it.
    if (ctx.cancel.load()) break;
    fs::path entry_path = dir / e->d_name;
    // PATH_MAX includes the terminating null byte, so a path of exactly PATH_MAX bytes is already
    // too long.
    if (entry_path.native().size() >= PATH_MAX) {
      // Nothing can open it by its path: not the walk, not the worker.
      warn_skipped_once(paths::make_path_key(entry_path),
                        fmt::format("path of {} bytes is longer than the system allows ({})",
                                    entry_path.native().size(), PATH_MAX));
      continue;
    }
    struct stat st {};
    EntryKind kind;
    bool stat_done = false;
    std::optional<FileFacts> facts;
    // The type from the listing saves a stat per entry. Some file systems report DT_UNKNOWN, and
    // only then is lstat needed to learn the kind.
    switch (e->d_type) {
      case DT_DIR: kind = EntryKind::Directory; break;
      case DT_REG: kind = EntryKind::Regular; break;
      case DT_LNK: kind = EntryKind::Symlink; break;
      case DT_UNKNOWN:
        facts = lstat_at(listing.fd(), e->d_name, st);
        if (!facts) continue;  // an entry the listing cannot tell about is passed over
        stat_done = true;
        kind = kind_of_mode(st.st_mode);
        break;
      default: kind = EntryKind::Other; break;
    }
    // The facts are fetched on demand, and an lstat already made for DT_UNKNOWN is reused.
    EntryClass cls = classify_walk_entry(entry_path, kind, at_drive_root, [&]() -> std::optional<FileFacts> {
      if (stat_done) return S_ISREG(st.st_mode) ? facts : std::nullopt;
      auto f = lstat_at(listing.fd(), e->d_name, st);
      if (!f || !S_ISREG(st.st_mode)) return std::nullopt;  // raced into something else
      return f;
    });
    switch (cls.kind) {
      case EntryClass::Descend:
        if (!ctx.excluded.empty() && excluded_by(paths::make_path_key(entry_path), ctx.excluded))
          break;
        subdirs.push_back(std::move(entry_path));
        break;
      case EntryClass::LocalPdf: {
        paths::PathRecord rec = paths::make_path_key(entry_path);
        // Recorded before the unchanged check, so an unchanged file is in seen but not in found.
        // It must also come before rec is moved away below.
        result.seen.insert(rec);
        ctx.progress.pdf_found();
        auto row = ctx.known.find(rec);
        if (row != ctx.known.end() && file_is_unchanged(row->second, cls.mtime_secs, cls.size_bytes)) break;
        result.found.push_back(FoundFile{std::move(rec), cls.mtime_secs, cls.size_bytes, priority});
        break;
      }
      case EntryClass::CloudPdf:
        // Seen under the path of the file the placeholder stands for, not its own, and never added
        // to found.
        result.seen.insert(paths::make_path_key(placeholder_target_path(entry_path)));
        ctx.progress.pdf_found();
        break;
      case EntryClass::Skip:
        break;
    }
  }
  return subdirs;
}

unsigned walk_thread_count() {
  unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the number is unknown.
  if (n == 0) return 4;
  return std::min(n, 16u);
}

void parallel_walk(std::vector<fs::path> pending, const WalkContext& ctx, WalkResult& result) {
  if (pending.empty()) return;
  std::mutex stack_mutex;
  std::condition_variable stack_cv;
  std::vector<fs::path> stack = std::move(pending);
  // Folders taken off the stack whose subfolders are not pushed yet. With one folder pending,
  // thread A takes it and the stack is empty with busy at 1, so the others wait. If A then pushes
  // three subfolders, they wake and share them. The walk is over only when the stack is empty and
  // busy is 0.
  unsigned busy = 0;
  std::mutex result_mutex;
  std::exception_ptr failure;
  bool failed = false;

  auto body = [&]() {
    WalkResult own;
    try {
      std::unique_lock lock(stack_mutex);
      while (true) {
        if (failed) break;
        if (!stack.empty()) {
          fs::path dir = std::move(stack.back());
          stack.pop_back();
          ++busy;
          lock.unlock();
          std::vector<fs::path> subdirs;
          try {
            subdirs = walk_directory(dir, false, ctx, own);
          } catch (...) {
            // walk_directory ran without the lock, so it is taken again before the shared state
            // changes. The other threads see failed once they finish their current folder.
            lock.lock();
            --busy;
            failed = true;
            if (!failure) failure = std::current_exception();
            stack_cv.notify_all();
            break;
          }
          lock.lock();
          for (auto& s : subdirs) stack.push_back(std::move(s));
          // Lowered under the same lock that covered the pushes, so no thread can see an empty
          // stack and busy at 0 while subfolders are still to come. The notify is needed even when
          // nothing was pushed, as it lets waiting threads leave.
          --busy;
          stack_cv.notify_all();
          continue;
        }
        if (busy == 0) break;
        // Needs no predicate: the loop checks failed, the stack and busy again after each wake-up,
        // spurious ones included.
        stack_cv.wait(lock);
      }
    } catch (...) {
      // Unwinding has already released the lock held in the try block, so locking here cannot
      // deadlock. An exception escaping a thread's body would end the process.
      std::lock_guard lock(stack_mutex);
      failed = true;
      if (!failure) failure = std::current_exception();
      stack_cv.notify_all();
    }
    std::lock_guard lock(result_mutex);
    merge_into(result, std::move(own));
  };

  {
    // The threads are joined when this scope closes, so failure and result can be read afterwards
    // without a lock.
    std::vector<std::jthread> threads;
    const unsigned n = walk_thread_count();
    threads.reserve(n);
    for (unsigned i = 0; i < n; ++i) threads.emplace_back(body);
  }
  if (failure) std::rethrow_exception(failure);
}

WalkResult walk_roots(std::span<const fs::path> roots, const WalkContext& ctx) {
  WalkResult result;
  std::vector<fs::path> pending;
  for (const auto& root : roots) {
    if (ctx.cancel.load()) break;
    paths::PathRecord rec = paths::make_path_key(root);
    if (excluded_by(rec, ctx.excluded)) continue;
    {
      DirListing listing(root);
      if (!listing.ok()) {
        // A root that is not a folder is recorded as unreadable without a warning.
        if (listing.error() != ENOTDIR) warn_unlistable(rec, listing.error());
        result.unreadable.push_back(std::move(rec));
        continue;
      }
      // An empty root with known rows below it counts as unreadable, not as emptied: the mount
      // point of an unmounted drive looks just like this. An empty root without such rows is
      // walked normally.
      if (has_known_row_under(ctx.known, rec) && listing.next() == nullptr) {
        result.unreadable.push_back(std::move(rec));
        continue;
      }
    }
    // Opens the root afresh, because the check above may already have consumed an entry of its
    // listing.
    auto subdirs = walk_directory(root, is_drive_root(root), ctx, result);
    for (auto& s : subdirs) pending.push_back(std::move(s));
  }
  parallel_walk(std::move(pending), ctx, result);
  return result;
}

std::expected<FullWalk, std::string> walk_roots_blocking(
    std::span<const fs::path> roots, const KnownRows& known,
    std::span<const paths::PathRecord> excluded, const EventSender& events,
    const std::atomic<bool>& cancel, std::shared_ptr<Clock> clock) {
  WalkProgress progress(events, std::move(clock));
  WalkContext ctx{known, excluded, cancel, progress};
  FullWalk out;
  try {
    out.result = walk_roots(roots, ctx);
  } catch (const std::exception& e) {
    // A failed walk drops its partial result and sends no final progress.
    return std::unexpected(std::string(e.what()));
  }
  // Sent regardless of the report interval, after the walk threads have been joined, so the last
  // event carries the full counts.
  progress.send_final();
  out.folders_searched = progress.folders_searched();
  out.pdfs_found = progress.pdfs_found();
  return out;
}

}  // namespace marl_core::indexer
