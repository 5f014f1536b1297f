#include "worker/worker_main.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "mem/large_buffers.h"
#include "mem/process_memory.h"
#include "runtime/logging.h"
#include "worker/dispatcher.h"
#include "worker/protocol.h"
#include "worker/worker_state.h"

namespace marl_core::worker {
namespace {

constexpr std::size_t kWatchStackBytes = 2u << 20;

auto log() { return runtime::logger_for("marl_core::worker"); }

// Linux has no execution-speed throttling to opt out of.
void opt_out_of_power_throttling() {
  runtime::logger_for("marl_core::runtime")->debug("power throttling opt-out unavailable");
}

void* watch_thread_main(void* arg) {
  watch_parent_process(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(arg)));
}

bool start_parent_watch(std::uint32_t pid) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, kWatchStackBytes);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, watch_thread_main,
                                reinterpret_cast<void*>(static_cast<std::uintptr_t>(pid)));
  pthread_attr_destroy(&attr);
  return rc == 0;
}

}  // namespace

std::optional<std::uint32_t> parse_parent_pid(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

void watch_parent_process(std::uint32_t pid) {
  bool warned = false;
  for (;;) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
      }
      std::_Exit(0);
    }
    const int err = errno;
    // EINVAL: the number cannot name a process (0, or one past the largest
    // pid); no parent will ever answer to it.
    if (err == ESRCH || err == EINVAL) std::_Exit(0);
    if (!warned) {
      log()->warn("cannot open parent process {} (error {}); retrying every 2s", pid, err);
      warned = true;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
}

void run_worker_loop(int in_fd, int out_fd) {
  WorkerState state;
  for (;;) {
    auto frame = read_worker_frame(in_fd);
    if (!frame) {
      if (frame.error().kind != FrameErrorKind::EndOfStream)
        log()->warn("worker received malformed frame: {}", frame.error().message);
      return;
    }
    auto req = decode_worker_request(*frame);
    if (!req) {
      log()->warn("worker received malformed frame: {}", req.error().message);
      return;
    }
    frame->clear();
    frame->shrink_to_fit();
    records::Bytes reply;
    {
      WorkerResponse resp = dispatch_worker_request(state, *req);
      reply = encode_worker_response(resp);
    }
    if (auto sent = write_worker_frame(out_fd, reply); !sent) {
      log()->warn("worker failed to send response: {}", sent.error().message);
      return;
    }
  }
}

int worker_main() {
  // A reply written to a parent that closed its end must fail with EPIPE
  // (and be logged), not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  mem::keep_large_blocks_for_reuse();
  mem::log_memory_checkpoint("worker up");
  opt_out_of_power_throttling();

  if (const char* env = std::getenv("MARLPDF_PARENT_PID")) {
    if (auto pid = parse_parent_pid(env)) {
      if (!start_parent_watch(*pid)) return 1;
    }
  }

  // Replies get a private copy of standard output, and descriptor 1 is
  // pointed at standard error, so a library that prints to stdout can never
  // corrupt the reply stream.
  int reply_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (reply_fd >= 0) {
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
  } else {
    reply_fd = STDOUT_FILENO;
  }
  run_worker_loop(STDIN_FILENO, reply_fd);
  return 0;
}

}  // namespace marl_core::worker
