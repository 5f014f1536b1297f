#include "controller/search/date_windows.h"

#include <algorithm>
#include <array>

namespace marlpdf::controller {

namespace {

struct Day {
  int year = 0;  // years since 1900, as in struct tm
  int month = 0;
  int mday = 1;
};

// The earliest instant that shows `day` at `hour`:00 on the local clock;
// none when the clock never shows it (a jump forward over it). mktime reads
// an hour that happens twice as the one of the tm_isdst it is given, so both
// readings are tried and checked against the wall time they give back.
std::optional<std::time_t> local_instant(const Day& day, int hour) {
  std::optional<std::time_t> earliest;
  for (int isdst : {1, 0}) {
    std::tm t{};
    t.tm_year = day.year;
    t.tm_mon = day.month;
    t.tm_mday = day.mday;
    t.tm_hour = hour;
    t.tm_isdst = isdst;
    const std::time_t at = std::mktime(&t);
    if (at == static_cast<std::time_t>(-1)) continue;
    std::tm back{};
    if (localtime_r(&at, &back) == nullptr) continue;
    if (back.tm_year != day.year || back.tm_mon != day.month || back.tm_mday != day.mday ||
        back.tm_hour != hour || back.tm_min != 0 || back.tm_sec != 0)
      continue;
    if (!earliest || at < *earliest) earliest = at;
  }
  return earliest;
}

}  // namespace

std::optional<std::int64_t> local_date_window_start(int kind, std::time_t now) {
  if (kind < 1 || kind > 4) return std::nullopt;
  tzset();
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return std::nullopt;

  // The start day, found through noon of it so that mktime normalises the
  // date (a week may begin in the month or year before) away from any
  // clock change.
  std::tm noon = local;
  noon.tm_hour = 12;
  noon.tm_min = 0;
  noon.tm_sec = 0;
  noon.tm_isdst = -1;
  switch (kind) {
    case 2:
      noon.tm_mday -= (local.tm_wday + 6) % 7;  // days since Monday
      break;
    case 3:
      noon.tm_mday = 1;
      break;
    case 4:
      noon.tm_mon = 0;
      noon.tm_mday = 1;
      break;
    default:
      break;
  }
  if (std::mktime(&noon) == static_cast<std::time_t>(-1)) return std::nullopt;
  const Day day{noon.tm_year, noon.tm_mon, noon.tm_mday};

  for (int hour : {0, 1})
    if (auto at = local_instant(day, hour)) return static_cast<std::int64_t>(*at);
  return std::nullopt;
}

}  // namespace marlpdf::controller
