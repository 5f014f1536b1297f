// A stand-in for "marlpdf --worker" used by the worker process tests. It
// speaks the real protocol, but what it does with a request is chosen by the
// request's path (the model folder for Embed and Rerank):
//   "hang"      never answers
//   "crash"     writes half a reply, then dies of SIGSEGV
//   "exit"      exits without answering
//   "garbage"   answers a frame whose body does not decode
//   "oversize"  announces a reply of 4 GiB
//   "grow:N"    keeps N more MiB resident, then answers normally
//   "fds"       answers Words, one word per open descriptor
//   "rendered"  answers Rendered whatever the request
//   "error"     answers Error "boom" (transient)
//   "empty"     answers the request's success kind with nothing in it
//   anything else: a small normal answer.

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "worker/protocol.h"

using namespace marl_core::worker;
namespace records = marl_core::records;

namespace {

std::vector<std::vector<char>> g_hoard;

struct KeyOf {
  std::string operator()(const request::Embed& r) const { return r.model_dir.string(); }
  std::string operator()(const request::Rerank& r) const { return r.model_dir.string(); }
  std::string operator()(const request::ReadInfo& r) const {
    return r.paths.empty() ? std::string() : r.paths.front().string();
  }
  template <typename R>
  std::string operator()(const R& r) const {
    return r.path.string();
  }
};

std::string request_key(const WorkerRequest& req) { return std::visit(KeyOf{}, req); }

WorkerResponse normal_reply(const WorkerRequest& req, bool empty) {
  switch (req.index()) {
    case 1: {
      response::OcrDone out;
      if (!empty)
        for (auto p : std::get<request::Ocr>(req).pages)
          out.pages.push_back(records::OcrPageOutput{p, "text", {}});
      return out;
    }
    case 4: {
      response::Embedded out;
      if (!empty)
        for (std::size_t i = 0; i < std::get<request::Embed>(req).texts.size(); ++i) out.vectors.push_back({1.0f, 2.0f});
      return out;
    }
    case 6:
      return empty ? response::Outline{}
                   : response::Outline{{records::OutlineEntry{"Intro", 1, 0}}};
    case 7:
      return empty ? response::Words{} : response::Words{{records::OcrWordBox{"ok", {0, 0, 1, 1}}}};
    default:
      return response::Words{};
  }
}

std::vector<records::OcrWordBox> open_fds() {
  std::vector<records::OcrWordBox> out;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return out;
  const int own = dirfd(dir);
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    if (std::atoi(e->d_name) == own) continue;
    out.push_back(records::OcrWordBox{e->d_name, {}});
  }
  closedir(dir);
  return out;
}

void write_raw(const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t k = ::write(STDOUT_FILENO, p, n);
    if (k <= 0) std::_Exit(3);
    p += k;
    n -= static_cast<std::size_t>(k);
  }
}

// Blocks until the parent closes our input, then exits.
[[noreturn]] void wait_for_end_of_input() {
  char c;
  while (::read(STDIN_FILENO, &c, 1) > 0) {
  }
  std::_Exit(0);
}

}  // namespace

int main() {
  for (;;) {
    auto frame = read_worker_frame(STDIN_FILENO);
    if (!frame) return 0;
    auto req = decode_worker_request(*frame);
    if (!req) return 4;
    const std::string key = request_key(*req);
    WorkerResponse reply = normal_reply(*req, false);
    if (key == "hang") {
      wait_for_end_of_input();
    } else if (key == "crash") {
      const unsigned char half[] = {100, 0, 0, 0, 7, 1, 2};
      write_raw(half, sizeof half);
      rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      std::signal(SIGSEGV, SIG_DFL);
      std::raise(SIGSEGV);
    } else if (key == "exit") {
      return 0;
    } else if (key == "garbage") {
      const unsigned char junk[] = {3, 0, 0, 0, 200, 1, 2};
      write_raw(junk, sizeof junk);
      continue;
    } else if (key == "oversize") {
      const unsigned char head[] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};
      write_raw(head, sizeof head);
      wait_for_end_of_input();
    } else if (key.rfind("grow:", 0) == 0) {
      const std::size_t mib = std::strtoul(key.c_str() + 5, nullptr, 10);
      std::vector<char> block(mib << 20);
      for (std::size_t i = 0; i < block.size(); i += 4096) block[i] = 1;
      g_hoard.push_back(std::move(block));
    } else if (key == "fds") {
      reply = response::Words{open_fds()};
    } else if (key == "rendered") {
      reply = response::Rendered{1, 1, 10, 10, {0, 0, 0, 255}, {}, 1};
    } else if (key == "error") {
      reply = response::Error{"boom", false, true};
    } else if (key == "empty") {
      reply = normal_reply(*req, true);
    }
    if (!write_worker_frame(STDOUT_FILENO, encode_worker_response(reply))) return 5;
  }
}
