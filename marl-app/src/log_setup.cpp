/*
 * Gives a marlpdf process its spdlog default logger: one that writes a private file through
 * FdSink, one that falls back to a standard stream, or one that drops everything. The worker and
 * desktop set-ups turn SPDLOG_LEVEL into a LogFilter and get a descriptor from open_private_log,
 * where -1 means that the file cannot be used and selects the fallback. With a file, install joins
 * sink, line format and levels. The desktop set-up rotates before it opens its log, because
 * opening truncates.
 */
#include "log_setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <fmt/format.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "appdata/app_dirs.h"
#include "appdata/trusted_path.h"
#include "runtime/logging.h"

namespace marlpdf::logs {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only, so the locale plays no part: "WARN", "Warn" and "warning" all give
// warn. An unknown name gives nullopt instead of a level, which lets callers tell a mistyped word
// from a wanted "off".
std::optional<spdlog::level::level_enum> parse_level(std::string_view s) {
  std::string lower;
  for (char c : s) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  if (lower == "trace") return spdlog::level::trace;
  if (lower == "debug") return spdlog::level::debug;
  if (lower == "info") return spdlog::level::info;
  if (lower == "warn" || lower == "warning") return spdlog::level::warn;
  if (lower == "error") return spdlog::level::err;
  if (lower == "off") return spdlog::level::off;
  return std::nullopt;
}

// Names shorter than five characters are padded on the left so that the targets line up. Critical
// has no name of its own and prints as ERROR.
const char* level_text(spdlog::level::level_enum l) {
  switch (l) {
    case spdlog::level::trace:
      return "TRACE";
    case spdlog::level::debug:
      return "DEBUG";
    case spdlog::level::info:
      return " INFO";
    case spdlog::level::warn:
      return " WARN";
    default:
      return "ERROR";
  }
}

// Keeps no state between lines, so clone has nothing to copy and returns a new instance.
class LineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    using namespace std::chrono;
    const auto since = msg.time.time_since_epoch();
    const auto secs = duration_cast<seconds>(since);
    // The casts cut toward zero: 12.000042 s after the epoch gives secs 12 and micros 42, printed
    // as 000042. Before the epoch the remainder is negative and becomes 0, as a minus sign would
    // break the six-digit field.
    auto micros = duration_cast<microseconds>(since - secs).count();
    if (micros < 0) micros = 0;
    const std::time_t t = static_cast<std::time_t>(secs.count());
    std::tm tm{};
    gmtime_r(&t, &tm);
    fmt::format_to(std::back_inserter(dest),
                   "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z {} {}: ", tm.tm_year + 1900,
                   tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, micros,
                   level_text(msg.level),
                   std::string_view(msg.logger_name.data(), msg.logger_name.size()));
    dest.append(msg.payload.data(), msg.payload.data() + msg.payload.size());
    dest.push_back('\n');
  }
  std::unique_ptr<spdlog::formatter> clone() const override {
    return std::make_unique<LineFormatter>();
  }
};

// Writes each formatted line with one write() on a descriptor opened for
// appending, so lines of several processes interleave only at line ends.
class FdSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // `owned` decides whether the destructor closes the descriptor: true for a log file, false for
  // standard output and standard error, which the rest of the process still uses.
  FdSink(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~FdSink() override {
    if (owned_) ::close(fd_);
  }

 protected:
  // base_sink calls this with its mutex held, so threads sharing the sink cannot mix their lines.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    const char* p = buf.data();
    std::size_t n = buf.size();
    // A short write goes on from where it stopped and an interrupted one is retried. Any other
    // error drops the rest of the line, since a logger has nowhere to report it.
    while (n > 0) {
      const ssize_t k = ::write(fd_, p, n);
      if (k < 0) {
        if (errno == EINTR) continue;
        return;
      }
      p += k;
      n -= static_cast<std::size_t>(k);
    }
  }
  // Nothing is buffered here: sink_it_ has already passed the line to the kernel.
  void flush_() override {}

 private:
  int fd_;
  bool owned_;
};

// A log names the user's files and folders: it is the user's alone, also
// when an earlier run left it open to others. It is opened through the rule
// (trusted_path.h): its folders are made 0700 where missing, and neither a
// link nor a file nor a folder of another account's is written into (the
// console takes the lines then, with the reason first).
int open_private_log(const std::filesystem::path& path, int how) {
  auto file = marl_core::appdata::open_trusted_file(path, O_WRONLY | O_CREAT | how, 0600, 0700);
  if (!file) {
    // Written straight to the descriptor, as no logger is set up yet at this point.
    const std::string line = fmt::format("marlpdf: not logging to {}: {}\n", path.string(),
                                         file.error().error.message);
    (void)!::write(STDERR_FILENO, line.data(), line.size());
    return -1;
  }
  // The caller takes over the descriptor; both callers' results end up in an FdSink that closes
  // it.
  return file->fd.release();
}

int open_worker_log() {
  auto dirs = marl_core::appdata::resolve_app_dirs();
  if (!dirs) return -1;
  const auto folder = marl_core::appdata::gui_log_path(*dirs).parent_path();
  // With an empty folder the joined path would be relative and the log would land in the current
  // directory.
  if (folder.empty()) return -1;
  return open_private_log(folder / "marlpdf-worker.log", O_APPEND);
}

void install(std::shared_ptr<spdlog::sinks::sink> sink, const LogFilter& filter) {
  sink->set_formatter(make_line_formatter());
  auto logger = std::make_shared<spdlog::logger>("marlpdf", sink);
  logger->set_level(filter.default_level);
  logger->flush_on(spdlog::level::trace);
  spdlog::set_default_logger(logger);
  spdlog::set_level(filter.default_level);
  // spdlog::set_level reaches all registered loggers, so the target levels come after it or they
  // would be overwritten. A target named twice ends with its last level.
  for (const auto& [target, level] : filter.targets)
    marl_core::runtime::logger_for(target)->set_level(level);
}

// The console fallback of the desktop application: the filter's valid
// directives only, "error" when none is left.
LogFilter console_filter() {
  LogFilter out{spdlog::level::err, {}};
  const char* env = std::getenv("SPDLOG_LEVEL");
  if (env == nullptr) return out;
  std::string_view text(env);
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find(',', pos);
    if (end == std::string_view::npos) end = text.size();
    // Parsing each directive alone drops a bad one without losing the others: "loud,info" skips
    // "loud" and ends at info. The level reached so far goes in as the default, so a later
    // "marl_core::db=debug" leaves it unchanged.
    if (auto one = parse_log_filter(text.substr(pos, end - pos), out.default_level)) {
      out.default_level = one->default_level;
      for (auto& t : one->targets) out.targets.push_back(std::move(t));
    }
    pos = end + 1;
  }
  return out;
}

}  // namespace

// In "info,marl_core::worker=debug" the first comma is at 4, so "info" sets the default and pos
// moves to 5. The remaining item ends at text.size(), adds one target and leaves the loop.
std::optional<LogFilter> parse_log_filter(std::string_view text,
                                          spdlog::level::level_enum default_level) {
  LogFilter out;
  out.default_level = default_level;
  std::size_t pos = 0;
  bool any = false;
  while (pos <= text.size()) {
    std::size_t end = text.find(',', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = trim(text.substr(pos, end - pos));
    pos = end + 1;
    // Stray commas are passed over, as in "info,,". A text of only commas and blanks leaves `any`
    // false and yields nullopt, so the caller's own default applies.
    if (item.empty()) {
      if (end == text.size()) break;
      continue;
    }
    any = true;
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      auto level = parse_level(item);
      if (!level) return std::nullopt;
      out.default_level = *level;
    } else {
      const std::string_view target = trim(item.substr(0, eq));
      auto level = parse_level(trim(item.substr(eq + 1)));
      if (target.empty() || !level) return std::nullopt;
      out.targets.emplace_back(std::string(target), *level);
    }
    if (end == text.size()) break;
  }
  if (!any) return std::nullopt;
  return out;
}

LogFilter gui_log_filter() {
  if (const char* env = std::getenv("SPDLOG_LEVEL")) {
    // All or nothing, unlike console_filter: "loud,info" is rejected as a whole and the fixed
    // default is used.
    if (auto f = parse_log_filter(env, spdlog::level::info)) return *f;
  }
  return LogFilter{spdlog::level::info, {}};
}

LogFilter worker_log_filter() {
  if (const char* env = std::getenv("SPDLOG_LEVEL")) {
    if (auto f = parse_log_filter(env, spdlog::level::warn)) return *f;
  }
  return LogFilter{};
}

void init_silent_logging() {
  auto logger = std::make_shared<spdlog::logger>("marlpdf");
  logger->set_level(spdlog::level::off);
  spdlog::set_default_logger(logger);
  // Sets the global level as well, so that loggers spdlog initialises later start silent too.
  spdlog::set_level(spdlog::level::off);
}

void rotate_logs(const std::filesystem::path& log_folder) {
  // Renamed only inside a folder that no other account may change.
  auto folder = marl_core::appdata::trusted_folder(log_folder);
  if (!folder) return;
  for (const char* stem : {"marlpdf", "marlpdf-worker"}) {
    const auto current = *folder / (std::string(stem) + ".log");
    struct stat st {};
    // lstat looks at the entry itself, so a dangling link is moved aside too. A missing log is
    // skipped, which leaves its old copy in place.
    if (::lstat(current.c_str(), &st) != 0) continue;
    std::error_code ec;
    // A rename within one folder replaces the old copy in one step. A process that still has the
    // log open goes on writing into the renamed file.
    std::filesystem::rename(current, *folder / (std::string(stem) + ".old.log"), ec);
  }
}

void init_gui_logging() {
  int fd = -1;
  if (auto dirs = marl_core::appdata::resolve_app_dirs()) {
    const auto path = marl_core::appdata::gui_log_path(*dirs);
    const auto folder = path.parent_path();
    // Rotation must come before the open below, whose O_TRUNC would otherwise empty the previous
    // run's log before it was kept.
    if (!folder.empty() && marl_core::appdata::create_private_folders(folder)) rotate_logs(folder);
    if (!folder.empty()) fd = open_private_log(path, O_TRUNC);
  }
  if (fd >= 0) {
    install(std::make_shared<FdSink>(fd, true), gui_log_filter());
    return;
  }
  const char* no_color = std::getenv("NO_COLOR");
  std::shared_ptr<spdlog::sinks::sink> sink;
  // A NO_COLOR that is set but empty counts as unset.
  if (no_color != nullptr && no_color[0] != '\0') {
    sink = std::make_shared<FdSink>(STDOUT_FILENO, false);
    sink->set_formatter(make_line_formatter());
  } else {
    // Colours are forced even when standard output is a file or a pipe. The sink keeps spdlog's
    // own pattern because LineFormatter marks no colour range, and without one the sink prints no
    // colour.
    auto color = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::always);
    sink = color;
  }
  const LogFilter filter = console_filter();
  auto logger = std::make_shared<spdlog::logger>("marlpdf", sink);
  logger->set_level(filter.default_level);
  spdlog::set_default_logger(logger);
  spdlog::set_level(filter.default_level);
  for (const auto& [target, level] : filter.targets)
    marl_core::runtime::logger_for(target)->set_level(level);
}

std::unique_ptr<spdlog::formatter> make_line_formatter() {
  return std::make_unique<LineFormatter>();
}

void init_worker_logging() {
  const LogFilter filter = worker_log_filter();
  const int fd = open_worker_log();
  // The FdSink owns the log file but not standard error, which must stay open when the logger goes
  // away.
  if (fd >= 0)
    install(std::make_shared<FdSink>(fd, true), filter);
  else
    install(std::make_shared<FdSink>(STDERR_FILENO, false), filter);
}

}  // namespace marlpdf::logs
