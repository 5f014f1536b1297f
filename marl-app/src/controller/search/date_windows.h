#pragma once

// The refine panel's date choices as the start of a time window.

#include <cstdint>
#include <ctime>
#include <optional>

namespace marlpdf::controller {

// The start of the window `kind` (1 today, 2 this week from Monday, 3 this
// month, 4 this year) around `now`, as UNIX seconds: local midnight of the
// start day; the earlier instant when that midnight happens twice; 01:00
// when midnight does not exist that day; none when neither exists, and for
// every other kind. Uses the process's time zone (TZ).
std::optional<std::int64_t> local_date_window_start(int kind, std::time_t now);

}  // namespace marlpdf::controller
