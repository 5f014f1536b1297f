// The worker's own side: the real "marlpdf --worker" process driven through
// raw pipes, so every byte it reads and writes is under the test's control.

#include "worker/worker_main.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/temp_dir.h"
#include "worker/child_process.h"
#include "worker/protocol.h"

namespace marl_core::worker {

using records::Bytes;
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

const fs::path kRealWorker = MARL_BINARY_DIR "/marlpdf";
const fs::path kWorkerParent = MARL_WORKER_PARENT;

TEST(WorkerParentPid, OnlyPlainDecimalNumbersAreUsed) {
  const struct {
    const char* text;
    std::optional<std::uint32_t> pid;
  } rows[] = {
      {"1234", 1234u},       {"+1234", 1234u},          {"0", 0u},
      {"4294967295", 4294967295u},                      {"4294967296", std::nullopt},
      {"", std::nullopt},    {"+", std::nullopt},       {"-5", std::nullopt},
      {"12a", std::nullopt}, {" 12", std::nullopt},     {"12 ", std::nullopt},
      {"++12", std::nullopt}, {"0x10", std::nullopt},   {"99999999999999999999", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(parse_parent_pid(row.text), row.pid);
  }
}

Bytes le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

Bytes frame(const Bytes& body) {
  Bytes out = le32(static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A request the worker answers with a transient Error whatever handlers are
// built in: its model folder does not exist.
Bytes probe_request() {
  return encode_worker_request(request::Embed{EmbeddingProfile::English, "/nonexistent/models", {"x"}, true});
}

// One real worker with its log folder inside a temporary folder.
class RealWorker {
 public:
  explicit RealWorker(std::optional<std::string> parent_pid = std::to_string(::getpid()),
                      bool unusable_log_folder = false) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string_view entry(*e);
      if (entry.starts_with("MARLPDF_PARENT_PID=") || entry.starts_with("XDG_DATA_HOME=") ||
          entry.starts_with("XDG_CONFIG_HOME=") || entry.starts_with("SPDLOG_LEVEL="))
        continue;
      env.emplace_back(entry);
    }
    if (unusable_log_folder) std::ofstream(home_ / "data").put('x');  // a file where a folder must go
    env.push_back("XDG_DATA_HOME=" + (home_ / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (home_ / "config").string());
    if (parent_pid) env.push_back("MARLPDF_PARENT_PID=" + *parent_pid);
    ignore_sigpipe();
    auto child = spawn_piped_child(kRealWorker, {kRealWorker.string(), "--worker"}, env);
    EXPECT_TRUE(child.has_value()) << (child ? "" : child.error().message);
    if (child) child_ = std::move(*child);
  }

  void send(const Bytes& bytes) {
    ASSERT_EQ(::write(child_.stdin_write.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // For a worker that may already have ended by itself: the write may then
  // meet a closed pipe, which is not a failure of the test.
  void send_unless_ended(const Bytes& bytes) {
    const ssize_t n = ::write(child_.stdin_write.get(), bytes.data(), bytes.size());
    if (n < 0) {
      ASSERT_EQ(errno, EPIPE);
      return;
    }
    ASSERT_EQ(n, static_cast<ssize_t>(bytes.size()));
  }
  void close_input() { child_.stdin_write.reset(); }
  void close_output() { child_.stdout_read.reset(); }

  // Every reply until the worker closes its output.
  std::vector<WorkerResponse> replies_until_end() {
    std::vector<WorkerResponse> out;
    for (;;) {
      auto f = read_worker_frame(child_.stdout_read.get());
      if (!f) break;
      auto r = decode_worker_response(*f);
      EXPECT_TRUE(r.has_value());
      if (r) out.push_back(std::move(*r));
    }
    return out;
  }

  int wait_status() { return child_.process.wait(); }
  pid_t pid() const { return child_.process.pid(); }

  std::string log_text() const {
    std::ifstream in(home_ / "data" / "MarlPdf" / "data" / "logs" / "marlpdf-worker.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  marl_testing::TempDir home_;
  SpawnedChild child_;
};

struct LoopRow {
  const char* name;
  Bytes input;
  std::size_t replies;
  const char* log;  // a warning the log must hold; nullptr: the log holds no warning
};

TEST(WorkerLoop, EndsAsTheInputSays) {
  const LoopRow rows[] = {
      {"empty input: quiet exit", {}, 0, nullptr},
      {"input ends inside a length", {0x05, 0x00}, 0, nullptr},
      {"input ends inside a body", cat({le32(50), {0x04, 0x00}}), 0, nullptr},
      {"a length of exactly 1 GiB is accepted and its body read", cat({le32(1u << 30), {0x04}}), 0, nullptr},
      {"one request", frame(probe_request()), 1, nullptr},
      {"two requests written at once are both answered", cat({frame(probe_request()), frame(probe_request())}), 2,
       nullptr},
      {"extra bytes after a request inside its frame are ignored", frame(cat({probe_request(), {0xFF, 0xFF}})), 1,
       nullptr},
      {"a frame of length 0", cat({le32(0), frame(probe_request())}), 0,
       "worker received malformed frame: Hit the end of buffer, expected more data"},
      {"a length above 1 GiB", cat({le32((1u << 30) + 1), frame(probe_request())}), 0,
       "worker received malformed frame: worker frame of 1073741825 bytes exceeds 1073741824"},
      {"a request tag of 9, after one good request", cat({frame(probe_request()), frame({0x09}), frame(probe_request())}),
       1, "worker received malformed frame: "},
  };
  for (const LoopRow& row : rows) {
    SCOPED_TRACE(row.name);
    RealWorker worker;
    worker.send(row.input);
    worker.close_input();
    const auto replies = worker.replies_until_end();
    EXPECT_EQ(replies.size(), row.replies);
    for (const auto& r : replies) {
      auto* err = std::get_if<response::Error>(&r);
      ASSERT_NE(err, nullptr);
      EXPECT_TRUE(err->transient);
    }
    const int status = worker.wait_status();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    if (row.log) {
      EXPECT_THAT(worker.log_text(), HasSubstr(std::string(" WARN marl_core::worker: ") + row.log));
    } else {
      EXPECT_THAT(worker.log_text(), ::testing::Not(HasSubstr("WARN")));
    }
  }
}

TEST(WorkerLoop, ReplyToAClosedPipeIsLoggedAndEndsTheWorker) {
  RealWorker worker;
  worker.close_output();
  worker.send(frame(probe_request()));
  worker.close_input();
  const int status = worker.wait_status();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_THAT(worker.log_text(), HasSubstr(" WARN marl_core::worker: worker failed to send response: "));
}

TEST(WorkerLoop, WorkerWithoutALogFolderStillAnswers) {
  RealWorker worker{std::to_string(::getpid()), /*unusable_log_folder=*/true};
  worker.send(frame(probe_request()));
  worker.close_input();
  EXPECT_EQ(worker.replies_until_end().size(), 1u);
  const int status = worker.wait_status();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(WorkerLoop, LogLinesHaveTheSharedFormat) {
  RealWorker worker;
  worker.send(frame({0x09}));
  worker.close_input();
  worker.replies_until_end();
  worker.wait_status();
  const std::string log = worker.log_text();
  // 2026-12-17T12:00:00.123456Z  WARN marl_core::worker: ...
  static const std::regex line_format(
      "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}Z  WARN marl_core::worker: "
      "worker received malformed frame: [^\n]*\n");
  EXPECT_TRUE(std::regex_match(log, line_format)) << log;
}

TEST(WorkerLoop, UnusableParentPidStillServes) {
  for (const char* value : {"", "-5", "12a", "4294967296", "+"}) {
    SCOPED_TRACE(value);
    RealWorker worker{std::string(value)};
    worker.send(frame(probe_request()));
    worker.close_input();
    EXPECT_EQ(worker.replies_until_end().size(), 1u);
    const int status = worker.wait_status();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  RealWorker with_plus{"+" + std::to_string(::getpid())};
  with_plus.send(frame(probe_request()));
  with_plus.close_input();
  EXPECT_EQ(with_plus.replies_until_end().size(), 1u);
}

// Waits (bounded, generously) until a process that is not our child is gone.
bool process_ends(pid_t pid) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  const int r = ::poll(&p, 1, 30000);
  ::close(fd);
  return r == 1;
}

TEST(WorkerParentWatch, WorkerWhoseParentIsGoneExitsAtOnce) {
  // A pid that surely names no process: a child of ours, already reaped.
  auto gone = spawn_piped_child("/bin/true", {"true"}, {});
  ASSERT_TRUE(gone.has_value());
  const pid_t dead_pid = gone->process.pid();
  gone->process.wait();

  // Numbers that can name no process at all end it too.
  for (const std::string& parent : {std::to_string(dead_pid), std::string("0"),
                                   std::string("2147483648"), std::string("4294967295")}) {
    SCOPED_TRACE(parent);
    RealWorker worker{parent};
    // The worker may end before the probe is written: that is what it must do.
    worker.send_unless_ended(frame(probe_request()));
    // Input stays open: only the parent watch can end the worker.
    if (!process_ends(worker.pid())) {
      ADD_FAILURE() << "the worker still runs";
      ::kill(worker.pid(), SIGKILL);
    }
    const int status = worker.wait_status();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

TEST(WorkerParentWatch, WorkerEndsWhenItsParentIsKilled) {
  auto parent = spawn_piped_child(kWorkerParent, {kWorkerParent.string(), kRealWorker.string()}, environment_with("X", "1"));
  ASSERT_TRUE(parent.has_value());
  // The parent prints its worker's pid and that of a keeper that holds the
  // worker's pipes open.
  std::string line;
  char c;
  while (::read(parent->stdout_read.get(), &c, 1) == 1 && c != '\n') line.push_back(c);
  std::istringstream fields(line);
  pid_t worker_pid = 0, keeper_pid = 0;
  fields >> worker_pid >> keeper_pid;
  ASSERT_GT(worker_pid, 0);
  ASSERT_GT(keeper_pid, 0);
  ASSERT_EQ(::kill(worker_pid, 0), 0) << "the worker should be running";

  parent->process.kill();
  parent->process.wait();
  EXPECT_TRUE(process_ends(worker_pid));
  ::kill(keeper_pid, SIGKILL);
}

}  // namespace
}  // namespace marl_core::worker
