#pragma once

// One desktop instance per index, and the hand-over of a second launch's
// search text to the running instance.
//
// Files, all directly in the data folder (appdata::AppDirs::data_local, 0700,
// prepared by appdata::prepare_app_dirs), beside the index they belong to.
// Each is 0600.
//   instance.lock         locked (flock, exclusive) by the running instance for
//                         its whole life; never truncated, written or deleted
//                         (appdata/instance_lock.h)
//   show-window.request   a second launch's search text: UTF-8, normalised, no
//                         line break; empty means "just show the window".
//                         Always written whole (write_file_atomically)
//   show-window.taken     the request while the running instance reads it

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "appdata/instance_lock.h"
#include "controller/query_options.h"

namespace marlpdf::controller {

inline constexpr std::string_view kLockFileName = marl_core::appdata::kInstanceLockName;
inline constexpr std::string_view kRequestFileName = "show-window.request";
inline constexpr std::string_view kTakenFileName = "show-window.taken";

// The most a request can hold: a normalised query of at most 200 characters
// of at most 4 bytes each. A reader takes no more than this.
inline constexpr std::size_t kMaxRequestBytes = 4 * kMaxQueryChars;

// How long a second launch waits for the running instance to take its
// request before it says that the instance does not answer.
inline constexpr std::chrono::milliseconds kRequestAnswerWait{10000};

using marl_core::appdata::acquire_instance_lock;
using marl_core::appdata::InstanceLock;

// The second launch's part: replaces "show-window.request" with the text's
// bytes (none: an empty file). The error says, in a sentence for the user
// that begins "MarlPdf is already running", that the search (or, without
// text, the request to show the window) could not be passed on, and why.
std::expected<void, std::string> write_second_launch_request(
    const std::filesystem::path& data_folder, std::optional<std::string_view> text);

// The second launch's wait after writing its request: success once the
// running instance has taken it (the file is gone). After `wait` without that
// the instance is not answering, and the error says so in a sentence for the
// user. Polls; blocking.
std::expected<void, std::string> await_request_taken(const std::filesystem::path& data_folder,
                                                     std::chrono::milliseconds wait);

// Removes a request left from before this instance existed; errors ignored.
void remove_stale_request(const std::filesystem::path& data_folder);

// The running instance's part of one poll: claims the request (renames it to
// "show-window.taken", replacing a leftover of that name), reads it and
// deletes it. Only a regular file is read, and only its first
// kMaxRequestBytes (the rest is dropped). None when there was no request, or
// when it could not be read or is not valid UTF-8 (then it is consumed without
// effect); else its text, untrimmed. Blocking I/O; called on the UI thread every 250 ms.
std::optional<std::string> claim_second_launch_request(const std::filesystem::path& data_folder);

}  // namespace marlpdf::controller
