/*
 * Runs a Python HTTPS server as a child process and steers it through a folder both share. The
 * constructor spawns the child and waits on a pipe for the line that announces its port. After
 * that the two talk through files: each change of the faults rewrites the whole table in
 * faults.json, and requests reads back what the child logged. stop kills and reaps the child, for
 * the destructor as well as for a constructor that fails after the spawn.
 */
#include "testing/https_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace marl_testing {
namespace {

constexpr const char* kPython = "/usr/bin/python3";
// Only a guard against a server that never comes up; the start normally
// takes well under a second.
constexpr int kStartLimitMs = 60'000;

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// Resetting the caller's variable makes a second call do nothing, so a number the system has since
// reused is not closed by mistake.
void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

}  // namespace

HttpsServer::HttpsServer(std::filesystem::path root) : root_(std::move(root)) {
  int pipe_fds[2];
  // With O_CLOEXEC the child loses both pipe ends when Python starts and keeps just the copy on
  // its standard output, as dup2 does not pass the flag on.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe2 failed: ") + std::strerror(errno));
  }
  int read_end = pipe_fds[0];
  int write_end = pipe_fds[1];

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, write_end, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  std::string script = std::string(MARL_SOURCE_DIR) + "/testing/https_server.py";
  std::string root_arg = root_.string();
  std::string state_arg = state_.path().string();
  // The pointers lead into the local strings above, which must stay alive and unchanged until
  // posix_spawn returns.
  std::vector<char*> argv = {const_cast<char*>(kPython), script.data(), root_arg.data(),
                             state_arg.data(), nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, kPython, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Our copy of the write end has to go before the read loop. While it is open, a child that dies
  // early would cause no end of file, and the loop would sit out the full time limit.
  close_fd(write_end);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) {
    close_fd(read_end);
    throw std::runtime_error(std::string("cannot start the test server: ") + std::strerror(rc));
  }
  pid_ = pid;
  // Gives -1 on a kernel without this call; stop then signals by process id.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));

  std::string seen;
  bool ready = false;
  while (!ready) {
    pollfd pfd{read_end, POLLIN, 0};
    // The limit starts anew with each wait.
    int n = ::poll(&pfd, 1, kStartLimitMs);
    if (n < 0 && errno == EINTR) continue;
    // Zero means that the time ran out, a negative value that poll failed.
    if (n <= 0) break;
    char buf[256];
    ssize_t got = ::read(read_end, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    // Zero bytes mean that the child has closed its output, as it does by exiting.
    if (got <= 0) break;
    seen.append(buf, static_cast<size_t>(got));
    // The line may arrive in pieces, so the number is read only once its newline is there;
    // otherwise a port 43117 could be taken for 431.
    if (auto at = seen.find("ready port="); at != std::string::npos) {
      auto end = seen.find('\n', at);
      if (end != std::string::npos) {
        // 11 is the length of "ready port=". For "ready port=43117" at position 0 the newline is
        // at 16, which leaves 5 digits.
        port_ = static_cast<std::uint16_t>(std::stoi(seen.substr(at + 11, end - at - 11)));
        ready = true;
      }
    }
  }
  // The server prints nothing more; closing our end is safe.
  close_fd(read_end);
  if (!ready) {
    // A constructor that throws gets no destructor call, so the child must be ended here.
    stop();
    throw std::runtime_error("the test HTTPS server did not start; it said: " + seen);
  }
}

HttpsServer::~HttpsServer() { stop(); }

// Can be called repeatedly, since both members are reset to -1. SIGKILL cannot be caught or
// ignored, so the wait below does not depend on the child's cooperation.
void HttpsServer::stop() {
  if (pid_ > 0) {
    if (pidfd_ >= 0) {
      ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
    } else {
      ::kill(pid_, SIGKILL);
    }
    int status = 0;
    // A signal can interrupt the wait; giving up then would leave the child unreaped.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  close_fd(pidfd_);
}

std::string HttpsServer::origin() const {
  return "https://127.0.0.1:" + std::to_string(port_);
}

std::string HttpsServer::url(std::string_view path) const {
  return origin() + std::string(path);
}

std::filesystem::path HttpsServer::ca_file() const { return state_.path() / "cert.pem"; }

void HttpsServer::set_fault(const std::string& path, const HttpsFault& fault) {
  faults_[path] = fault;
  write_faults();
}

void HttpsServer::clear_faults() {
  faults_.clear();
  write_faults();
}

void HttpsServer::write_faults() const {
  std::ostringstream out;
  out << "{";
  bool first_path = true;
  for (const auto& [path, f] : faults_) {
    if (!first_path) out << ",";
    first_path = false;
    out << json_string(path) << ":{";
    bool first = true;
    // `value` goes out as it stands, so it must already be JSON: a number, true, or the result of
    // json_string.
    auto field = [&](const char* name, const std::string& value) {
      if (!first) out << ",";
      first = false;
      out << "\"" << name << "\":" << value;
    };
    // Members that are not set are left out: truncate_at = 100 for "/a.zip" gives
    // {"/a.zip":{"truncate_at":100}}. A count of 0 is still written, because the optional holds a
    // value.
    if (f.status) field("status", std::to_string(*f.status));
    if (f.redirect_hops) field("redirect_hops", std::to_string(*f.redirect_hops));
    if (!f.location.empty()) field("location", json_string(f.location));
    if (f.redirect_to_http) field("redirect_to_http", "true");
    if (f.truncate_at) field("truncate_at", std::to_string(*f.truncate_at));
    if (f.extra_bytes) field("extra_bytes", std::to_string(*f.extra_bytes));
    if (f.overrun_bytes) field("overrun_bytes", std::to_string(*f.overrun_bytes));
    if (f.omit_length) field("omit_length", "true");
    if (f.stall_after) field("stall_after", std::to_string(*f.stall_after));
    if (f.stall_before_head) field("stall_before_head", "true");
    out << "}";
  }
  out << "}";
  // Replace the file in one step so the server never reads half of it.
  auto target = state_.path() / "faults.json";
  // In the same folder as the target, so that the rename stays within one file system.
  auto temp = state_.path() / "faults.json.tmp";
  {
    // The inner block closes the file before it is renamed.
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.flush()) throw std::runtime_error("cannot write " + temp.string());
  }
  std::filesystem::rename(temp, target);
}

std::vector<std::string> HttpsServer::requests() const {
  std::vector<std::string> out;
  std::ifstream file(state_.path() / "requests.log");
  std::string line;
  while (std::getline(file, line)) {
    // Keeps GET lines and drops the four leading characters: "GET /a?v=1" gives "/a?v=1". A log
    // that does not exist yet gives an empty list.
    if (line.rfind("GET ", 0) == 0) out.push_back(line.substr(4));
  }
  return out;
}

}  // namespace marl_testing
