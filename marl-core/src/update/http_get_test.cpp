/*
 * Runs http_get against a test HTTPS server that can be told to go silent, and checks which
 * failure text or quiet success comes back. The limit cases share one test body and differ in
 * where the server stalls and which limit is shortened. The other two tests end a transfer from
 * outside through the stop flag and from inside through the sink's result. Each request names the
 * server's own certificate file as ca_file.
 */
#include "update/http_get.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "update/test_support.h"

namespace marl_core::update {
namespace {

using namespace std::chrono_literals;
using testing_support::write_file;

// Which limit ends a transfer that stops, and how it is named. The limits
// are short so that the server's silence, not a busy machine, trips them.
struct LimitCase {
  std::string name;
  marl_testing::HttpsFault fault;
  // Shortens one limit and leaves the rest at their defaults, which are off or at least 30
  // seconds, so no other limit can fire first.
  std::function<void(HttpOptions&)> limit;
  std::string failure;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class UpdateHttpLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(UpdateHttpLimits, NameTheStage) {
  const auto& c = GetParam();
  marl_testing::TempDir root;
  marl_testing::HttpsServer server(root.path());
  write_file(root / "file.bin", std::string(10'000, 'b'));
  server.set_fault("/file.bin", c.fault);
  HttpOptions options;
  options.ca_file = server.ca_file().string();
  c.limit(options);

  auto got = http_get(server.url("/file.bin"), options,
                      [](std::span<const std::byte>) -> std::optional<std::string> { return std::nullopt; });

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, c.failure);
}

// One fault gives different texts depending on the limit that ends it: a stalled body is "global"
// under total_timeout but "receive body" under body_timeout. The stall limit takes its text from
// whether the head had arrived.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateHttpLimits,
    ::testing::Values(
        LimitCase{"whole exchange", {.stall_after = 10}, [](HttpOptions& o) { o.total_timeout = 1s; },
                  "timeout: global"},
        LimitCase{"body limit", {.stall_after = 10}, [](HttpOptions& o) { o.body_timeout = 1s; },
                  "timeout: receive body"},
        LimitCase{"stall in the body", {.stall_after = 10}, [](HttpOptions& o) { o.stall_timeout = 2s; },
                  "timeout: receive body"},
        LimitCase{"no reply head", {.stall_before_head = true}, [](HttpOptions& o) { o.head_timeout = 1s; },
                  "timeout: receive response"},
        LimitCase{"stall before the head", {.stall_before_head = true},
                  [](HttpOptions& o) { o.stall_timeout = 1s; }, "timeout: receive response"}));

// A raised stop flag ends a transfer that waits for its head or its body,
// which no limit would end soon.
TEST(UpdateHttpStop, EndsAStalledTransfer) {
  for (const marl_testing::HttpsFault& fault : {marl_testing::HttpsFault{.stall_before_head = true},
                                                marl_testing::HttpsFault{.stall_after = 10}}) {
    marl_testing::TempDir root;
    marl_testing::HttpsServer server(root.path());
    write_file(root / "file.bin", std::string(10'000, 'b'));
    server.set_fault("/file.bin", fault);
    // Declared before the thread that writes it, as is the server, so the jthread is joined before
    // either is destroyed.
    std::atomic<bool> stop = false;
    HttpOptions options;
    options.ca_file = server.ca_file().string();
    options.stop = &stop;
    // Raised once the server holds the request.
    std::jthread raiser([&](std::stop_token done) {
      while (!done.stop_requested() && server.requests().empty()) std::this_thread::sleep_for(10ms);
      // Also reached when the jthread is destroyed before any request came, because its stop
      // request ends the loop.
      stop = true;
    });

    auto got = http_get(
        server.url("/file.bin"), options,
        [](std::span<const std::byte>) -> std::optional<std::string> { return std::nullopt; });
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, "stopped");
    // A stopped transfer must not have been tried again.
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST(UpdateHttpSink, StopsWithItsTextOrQuietly) {
  marl_testing::TempDir root;
  marl_testing::HttpsServer server(root.path());
  // Far more than the 65536-byte buffer http_get asks for, so a sink that let the transfer go on
  // would be called again; one call proves that it stopped.
  write_file(root / "file.bin", std::string(300'000, 'b'));
  HttpOptions options;
  options.ca_file = server.ca_file().string();

  struct Case {
    std::string sink_says;
    bool ok;
  };
  // The sink behaves alike in both rows and only its text differs: the marker becomes a success,
  // any other text the failure message.
  for (const auto& c : std::vector<Case>{{"disk full", false}, {stop_reading_marker, true}}) {
    size_t calls = 0;
    auto got = http_get(server.url("/file.bin"), options,
                        [&](std::span<const std::byte>) -> std::optional<std::string> {
                          ++calls;
                          return c.sink_says;
                        });
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(got.has_value(), c.ok);
    if (!got) {
      EXPECT_EQ(got.error().message, c.sink_says);
    }
  }
}

}  // namespace
}  // namespace marl_core::update
