#pragma once

// Asking the update host whether a newer release exists.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "update/update_types.h"

namespace marl_core::update {

// The maker's update host, used unless MARLPDF_UPDATE_HOST names another.
inline constexpr std::string_view default_update_host = "https://updates.marlpdf.app";

// Where and how the update talks to its host.
struct UpdateEndpoint {
  // HTTPS origin without a trailing slash: "https://host[:port]".
  std::string host;
  // PEM file of the certificates to trust; empty means the system's store.
  std::string ca_file;
  // A download gives up once no byte has arrived for this long; zero means
  // only the stage limits apply.
  std::chrono::milliseconds stall_timeout{0};
  // When set: every request ends with the failure "stopped" soon after the
  // flag turns true (the flag outlives the requests).
  const std::atomic<bool>* stop = nullptr;
};

// The endpoint of this installation: MARLPDF_UPDATE_HOST when set and not
// empty, else the maker's host; the system's CA store, or, only while
// MARLPDF_UPDATE_HOST replaces the host, the PEM file MARLPDF_UPDATE_HOST_CA
// names (tests serve the host themselves).
UpdateEndpoint default_update_endpoint();

// The outcome of one lookup.
struct CheckOutcome {
  enum class Kind { Newer, NotNewer, Failed };
  Kind kind = Kind::NotNewer;
  Latest latest;        // for Newer
  std::string failure;  // for Failed
};

// The version a manifest offers to this platform: its entry's `version`
// when present, else the manifest's.
const std::string& offered_version(const Latest& latest);

// Fetches "/latest.json?v={}&p={}" from the host (10 seconds for the whole
// exchange, at most 16,384 bytes of the reply), parses it and compares the
// offered version with `current_version`. Blocks on the network.
CheckOutcome fetch_latest_release(std::string_view current_version, const UpdateEndpoint& endpoint);

// Body of the check thread: runs one lookup with the application version and
// hands the outcome to `show_result` (which posts it to the UI thread; the
// controller passes an empty function while shutting down).
void update_check_thread(
    const UpdateEndpoint& endpoint, bool asked_by_user,
    const std::function<void(const CheckOutcome&, bool asked_by_user)>& show_result);

}  // namespace marl_core::update
