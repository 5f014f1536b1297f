// A program that starts its workers as the application does, through
// start_worker_pool with no program named, and is that worker when started
// with "--worker". It prints "ready" once its background worker answered;
// then, for every line read on standard input, recycles that worker and
// prints "answered" when the new one answered a request, "failed: {why}"
// when not.

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <iostream>
#include <string>
#include <string_view>

#include "app_services.h"
#include "worker/worker_main.h"
#include "worker/worker_pool.h"

namespace worker = marl_core::worker;

namespace {

std::string ask(worker::WorkerPool& pool) {
  auto reply = worker::send_worker_request(
      *pool.background, worker::WorkerRequest{worker::request::Extract{"/nonexistent/none.pdf"}});
  return reply ? "answered" : "failed: " + reply.error().message;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--worker") {
    // Log lines go to standard error, as the application's worker sends them:
    // standard output carries the replies.
    spdlog::set_default_logger(spdlog::stderr_logger_mt("own_build_app_worker"));
    return worker::worker_main();
  }
  auto pool = marlpdf::start_worker_pool();
  if (!pool) {
    std::cout << "failed: " << pool.error() << std::endl;
    return 1;
  }
  const std::string first = ask(**pool);
  std::cout << (first == "answered" ? std::string("ready") : first) << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    worker::recycle_background_worker(**pool);
    std::cout << ask(**pool) << std::endl;
  }
  return 0;
}
