#pragma once

// HTTPS GET through libcurl for the update: https only, also across
// redirects; at most 10 redirects; a status of 400 or more is a failure.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "update/update_types.h"

namespace marl_core::update {

struct HttpOptions {
  // PEM file of the certificates to trust; empty means the system's store.
  std::string ca_file;
  // Limit of the whole exchange, body included; zero means none.
  std::chrono::milliseconds total_timeout{0};
  // Name lookup and connecting (TLS handshake included).
  std::chrono::milliseconds connect_timeout{30'000};
  // From the start until the whole reply head has arrived.
  std::chrono::milliseconds head_timeout{75'000};
  // From the reply head until the body has ended.
  std::chrono::milliseconds body_timeout{1'800'000};
  // Gives up once no byte of the reply has arrived for this long (checked
  // about once a second); zero means never.
  std::chrono::milliseconds stall_timeout{0};
  // When set: the exchange ends with the failure "stopped" once the flag is
  // true (checked about once a second, and whenever bytes arrive).
  const std::atomic<bool>* stop = nullptr;
};

// Receives the body as it arrives. Returning a text stops the transfer and
// makes http_get fail with that text; returning std::nullopt goes on.
using BodySink = std::function<std::optional<std::string>(std::span<const std::byte>)>;

// Special result of a sink: stop reading without a failure.
inline const std::string stop_reading_marker = "\x01stop";

// What went wrong, where the caller words some cases itself.
enum class HttpFailureKind { Other, BodyCutShort };

struct HttpFailure {
  HttpFailureKind kind = HttpFailureKind::Other;
  std::string message;
};

// Sends a GET for `url` (which must be https) without headers of our own and
// streams the body into `sink`. Failure texts: "stopped", "http status: {}", "timeout: {}"
// with the stage ("global", "resolve", "connect", "receive response",
// "receive body"),
// "too many redirects", "redirect to an address that is not https", the
// sink's text, or libcurl's own description. A body that ends before the
// length its reply announced is reported as BodyCutShort.
std::expected<void, HttpFailure> http_get(std::string_view url, const HttpOptions& options,
                                          const BodySink& sink);

}  // namespace marl_core::update
