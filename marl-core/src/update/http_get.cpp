/*
 * Runs one blocking HTTPS download through libcurl's easy interface and turns its outcome into the
 * failure texts callers expect. A Transfer on the stack of http_get is shared with three
 * callbacks: on_header notes when the reply head is complete, on_body hands bytes to the sink, and
 * on_progress enforces the stop flag and several time limits. A callback that aborts on a failure
 * stores its reason in the Transfer first, and http_get looks there before it interprets libcurl's
 * result code.
 */
#include "update/http_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include <fmt/format.h>

namespace marl_core::update {
namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// Points at http_get's arguments without owning them. That works because curl_easy_perform blocks
// and the callbacks run only inside it.
struct Transfer {
  const HttpOptions* options = nullptr;
  const BodySink* sink = nullptr;
  Clock::time_point start;
  Clock::time_point head_at;
  bool head_complete = false;
  curl_off_t received = 0;           // body bytes seen by the progress check
  Clock::time_point last_arrival;    // when `received` last grew
  bool stopped_by_sink = false;  // the sink asked to stop without a failure
  std::optional<std::string> failure;  // set by a callback before it aborts
};

// libcurl goes on only when the full byte count is returned. A sink's failure and its quiet stop
// both end as CURLE_WRITE_ERROR; stopped_by_sink is what tells them apart afterwards.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  auto result = (*t->sink)(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), bytes));
  if (!result) return bytes;
  if (*result == stop_reading_marker) {
    t->stopped_by_sink = true;
  } else {
    t->failure = std::move(*result);
  }
  return CURL_WRITEFUNC_ERROR;
}

// libcurl passes one complete header line per call, so comparing whole lines is enough to find the
// blank line that ends the head.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // For a redirect followed by the final reply the flag goes true, false, true, and head_at is
    // set anew, so the body limit counts from the last head.
    t->head_complete = false;  // a new reply (after a redirect, say)
  } else if (line == "\r\n" || line == "\n") {
    t->head_complete = true;
    t->head_at = Clock::now();
  }
  return size * count;
}

// A non-zero return makes libcurl abort. The stop flag is tested first, so it wins over a limit
// that has passed by the same call.
int on_progress(void* user, curl_off_t, curl_off_t now_received, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->options->stop != nullptr && t->options->stop->load()) {
    t->failure = "stopped";
    return 1;
  }
  auto now = Clock::now();
  if (now_received != t->received) {
    t->received = now_received;
    t->last_arrival = now;
  }
  // libcurl calls this about once a second while nothing arrives.
  auto stall = t->options->stall_timeout;
  if (stall.count() > 0 && now - t->last_arrival > stall) {
    t->failure = t->head_complete ? "timeout: receive body" : "timeout: receive response";
    return 1;
  }
  if (!t->head_complete && now - t->start > t->options->head_timeout) {
    t->failure = "timeout: receive response";
    return 1;
  }
  if (t->head_complete && now - t->head_at > t->options->body_timeout) {
    t->failure = "timeout: receive body";
    return 1;
  }
  return 0;
}

bool starts_with_https(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() < kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  return true;
}

}  // namespace

std::expected<void, HttpFailure> http_get(std::string_view url, const HttpOptions& options,
                                          const BodySink& sink) {
  static std::once_flag global_init;
  // call_once makes simultaneous first requests wait until the process-wide set-up has been done.
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  if (!starts_with_https(url)) {
    return std::unexpected(HttpFailure{HttpFailureKind::Other, "the address is not https"});
  }
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::unexpected(HttpFailure{HttpFailureKind::Other, "cannot start an HTTP client"});
  CURL* c = easy.get();

  Transfer t;
  t.options = &options;
  t.sink = &sink;
  // Stays empty when libcurl has no detail to add, hence the fallbacks to curl_easy_strerror
  // below.
  char error_text[CURL_ERROR_SIZE] = {};
  // A string_view need not end in a zero byte, which libcurl expects of an address.
  std::string url_text(url);

  curl_easy_setopt(c, CURLOPT_URL, url_text.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  // Plain http would let anyone on the path swap the manifest or archive, so
  // it is refused for the first address and for every redirect.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // Makes a status of 400 or more end the transfer with an error, so the body of an error page
  // does not reach the sink.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 65536L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 demands that the certificate names the host asked for.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  if (options.total_timeout.count() > 0) {
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  // Progress calls are off by default; without this the stop flag and the stall, head and body
  // limits would not be checked.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  // Set last before the transfer. last_arrival starts at the same moment, so a server that never
  // answers still trips the stall limit.
  t.start = Clock::now();
  t.last_arrival = t.start;
  CURLcode rc = curl_easy_perform(c);
  auto elapsed = Clock::now() - t.start;
  if (rc == CURLE_OK) return {};

  auto fail = [](std::string text, HttpFailureKind kind = HttpFailureKind::Other) {
    return std::unexpected(HttpFailure{kind, std::move(text)});
  };
  // A callback's own reason goes first, since the result code then says only that a callback gave
  // up.
  if (t.failure) return fail(*t.failure);
  switch (rc) {
    case CURLE_WRITE_ERROR:
      if (t.stopped_by_sink) return {};
      break;
    case CURLE_HTTP_RETURNED_ERROR: {
      long status = 0;
      curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
      return fail(fmt::format("http status: {}", status));
    }
    case CURLE_TOO_MANY_REDIRECTS:
      return fail("too many redirects");
    case CURLE_UNSUPPORTED_PROTOCOL: {
      long redirects = 0;
      curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
      char* next = nullptr;
      curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next);
      // The same code also stands for a refused first address; a redirect already followed, or one
      // waiting to be, shows that a redirect led here.
      if (redirects > 0 || next != nullptr) return fail("redirect to an address that is not https");
      break;
    }
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connected_us = 0;
      curl_easy_getinfo(c, CURLINFO_APPCONNECT_TIME_T, &connected_us);
      // The total limit is judged by our own clock and comes first, because it can run out in any
      // stage.
      if (options.total_timeout.count() > 0 && elapsed >= options.total_timeout) {
        return fail("timeout: global");
      }
      // libcurl leaves a stage's time at 0 until that stage is done. A lookup finished at 20000 µs
      // with a handshake time of 0 is therefore reported as "timeout: connect".
      curl_off_t resolved_us = 0;
      curl_easy_getinfo(c, CURLINFO_NAMELOOKUP_TIME_T, &resolved_us);
      if (resolved_us == 0) return fail("timeout: resolve");
      if (connected_us == 0) return fail("timeout: connect");
      if (!t.head_complete) return fail("timeout: receive response");
      return fail("timeout: receive body");
    }
    case CURLE_PARTIAL_FILE:
      return fail(error_text[0] ? error_text : curl_easy_strerror(rc), HttpFailureKind::BodyCutShort);
    default:
      break;
  }
  return fail(error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(rc)));
}

}  // namespace marl_core::update
