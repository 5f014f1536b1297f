/*
 * Looks up the latest release: builds the endpoint from the environment, downloads the manifest
 * into a bounded buffer, checks and parses it, and compares the offered version with the running
 * one. Failures travel as text inside CheckOutcome, so the thread body passes success and failure
 * to its callback the same way.
 */
#include "update/update_check.h"

#include <fmt/format.h>

#include <cstdlib>

#include "text/utf8.h"
#include "update/http_get.h"
#include "update/manifest.h"
#include "update/version.h"

namespace marl_core::update {
namespace {

constexpr size_t kReplyLimit = 16'384;
constexpr std::chrono::seconds kCheckTimeout{10};

}  // namespace

UpdateEndpoint default_update_endpoint() {
  UpdateEndpoint endpoint;
  const char* host = std::getenv("MARLPDF_UPDATE_HOST");
  // An empty variable counts as unset, and the certificate override below depends on this same
  // flag.
  const bool replaced = host != nullptr && *host != '\0';
  endpoint.host = replaced ? std::string(host) : std::string(default_update_host);
  while (endpoint.host.ends_with('/')) endpoint.host.pop_back();
  // Only a replaced host may bring its own certificates: the maker's host is
  // always checked against the system's store.
  if (const char* ca = std::getenv("MARLPDF_UPDATE_HOST_CA");
      replaced && ca != nullptr && *ca != '\0')
    endpoint.ca_file = ca;
  return endpoint;
}

// The reference points into `latest`, so the argument must outlive its use; a temporary would
// leave it dangling. An entry without a version falls back to the manifest's.
const std::string& offered_version(const Latest& latest) {
  auto entry = latest.files.find(std::string(platform_key));
  if (entry != latest.files.end() && entry->second.version) return *entry->second.version;
  return latest.version;
}

CheckOutcome fetch_latest_release(std::string_view current_version,
                                  const UpdateEndpoint& endpoint) {
  CheckOutcome outcome;
  std::string url = fmt::format("{}/latest.json?v={}&p={}", endpoint.host,
                                version_query_form(current_version), platform_key);

  HttpOptions options;
  options.ca_file = endpoint.ca_file;
  options.total_timeout = kCheckTimeout;
  options.stop = endpoint.stop;
  std::string body;
  auto got =
      http_get(url, options, [&](std::span<const std::byte> chunk) -> std::optional<std::string> {
        // Cannot wrap below zero, because the body never grows past the limit. With 16,000 bytes
        // held, a chunk of 1,000 adds 384 and stops the transfer.
        size_t room = kReplyLimit - body.size();
        size_t take = std::min(room, chunk.size());
        body.append(reinterpret_cast<const char*>(chunk.data()), take);
        // A longer manifest is cut here and then normally fails to parse.
        if (take < chunk.size()) return stop_reading_marker;
        return std::nullopt;
      });
  if (!got) {
    outcome.kind = CheckOutcome::Kind::Failed;
    outcome.failure = got.error().message;
    return outcome;
  }
  if (!text::is_valid_utf8(body)) {
    outcome.kind = CheckOutcome::Kind::Failed;
    outcome.failure = "stream did not contain valid UTF-8";
    return outcome;
  }
  auto latest = parse_latest(body);
  if (!latest) {
    outcome.kind = CheckOutcome::Kind::Failed;
    outcome.failure = latest.error().message;
    return outcome;
  }
  // The comparison must finish before the move below empties `*latest`. Otherwise the outcome
  // keeps its initial NotNewer with an empty record.
  if (is_newer_version(offered_version(*latest), current_version)) {
    outcome.kind = CheckOutcome::Kind::Newer;
    outcome.latest = std::move(*latest);
  }
  return outcome;
}

void update_check_thread(
    const UpdateEndpoint& endpoint, bool asked_by_user,
    const std::function<void(const CheckOutcome&, bool asked_by_user)>& show_result) {
  CheckOutcome outcome = fetch_latest_release(application_version, endpoint);
  if (show_result) show_result(outcome, asked_by_user);
}

}  // namespace marl_core::update
