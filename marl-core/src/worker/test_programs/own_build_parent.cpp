// A program that starts its worker as the application does, from the
// running executable, and is that worker when started with "--worker". It
// prints "ready" once its first worker answered; then, for every line read
// on standard input, replaces its worker with a new one and prints
// "answered" when the new one answered a request, "failed: {why}" when not.

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <iostream>
#include <string>
#include <string_view>

#include "worker/protocol.h"
#include "worker/worker_main.h"
#include "worker/worker_process.h"

namespace worker = marl_core::worker;

namespace {

std::string ask(worker::WorkerProcess& process) {
  const auto body =
      worker::encode_worker_request(worker::request::Extract{"/nonexistent/none.pdf"});
  auto reply = worker::call_worker(process, body, std::chrono::seconds(60));
  return reply ? "answered" : "failed: " + reply.error();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--worker") {
    // Log lines go to standard error, as the application's worker sends them:
    // standard output carries the replies.
    spdlog::set_default_logger(spdlog::stderr_logger_mt("own_build_worker"));
    return worker::worker_main();
  }
  auto process = worker::spawn_worker_process(worker::running_executable());
  if (!process) {
    std::cout << "failed: " << process.error().message << std::endl;
    return 1;
  }
  const std::string first = ask(**process);
  std::cout << (first == "answered" ? std::string("ready") : first) << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    if (auto r = worker::respawn_worker_process(**process); !r) {
      std::cout << "failed: " << r.error().message << std::endl;
      continue;
    }
    std::cout << ask(**process) << std::endl;
  }
  return 0;
}
