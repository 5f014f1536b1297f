#include "controller/library/pin_list.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <mutex>
#include <optional>

#include "controller/core/file_ref.h"
#include "controller/core/toasts.h"
#include "controller/core/ui_paths.h"
#include "controller/core/ui_post.h"
#include "indexer/indexer.h"
#include "paths/path_key.h"
#include "query/files.h"
#include "runtime/logging.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller::stage {

namespace appdata = marl_core::appdata;

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "marlpdf::controller::stage";

// Only a path that plainly names nothing is gone: a folder that cannot be
// read, or a drive that is not there now, is no proof.
bool file_is_gone(const fs::path& path) {
  std::error_code ec;
  return fs::status(path, ec).type() == fs::file_type::not_found;
}

}  // namespace

std::vector<PinRecord> load_pins_at_start(const appdata::AppDirs& dirs, IndexDbReader& search_db) {
  const appdata::PinnedPages stored = appdata::load_pins(dirs);
  std::vector<PinRecord> kept;
  search_db.with([&](marl_core::db::Connection& conn) {
    for (std::size_t i = 0; i < stored.pins.size() && i < kMaxPins; ++i) {
      const appdata::PinRef& pin = stored.pins[i];
      auto row = marl_core::query::lookup_file_by_key(conn, marl_core::paths::make_path_key(pin.path).key);
      // Not in the index is not enough: a new, rebuilt or moved-aside index
      // holds no file yet. The pin waits for the scan (file id -1).
      if (row && !*row && file_is_gone(pin.path)) continue;
      PinRecord record{pin.path, pin.path.filename().string(), pin.label, -1, pin.page};
      if (row && *row) {
        record.file_id = (*row)->id;
        record.file_name = (*row)->file_name;
      }
      kept.push_back(std::move(record));
    }
  });
  if (kept.size() != stored.pins.size()) {
    appdata::PinnedPages rewritten;
    for (const PinRecord& pin : kept) rewritten.pins.push_back({pin.path, pin.page, pin.label});
    if (auto saved = appdata::save_pins(dirs, rewritten); !saved)
      marl_core::runtime::logger_for(kLogTarget)
          ->warn("failed to save pins: {}", saved.error().message);
  }
  return kept;
}

void resolve_pins_after_scan(const ControllerHandle& h, std::vector<fs::path> also_waiting,
                             std::function<void(const fs::path&, std::int64_t)> found) {
  std::vector<fs::path> waiting = h.pins->with([](const std::vector<PinRecord>& pins) {
    std::vector<fs::path> paths;
    for (const PinRecord& pin : pins)
      if (pin.file_id < 0) paths.push_back(pin.path);
    return paths;
  });
  for (fs::path& path : also_waiting)
    if (std::ranges::find(waiting, path) == waiting.end()) waiting.push_back(std::move(path));
  if (waiting.empty()) return;
  h.runtime->spawn([h, waiting, found = std::move(found)] {
    struct Answer {
      fs::path path;
      std::optional<marl_core::query::FileByKey> row;
      bool gone = false;
    };
    // The lookups and their use hold the writer's lock, as a reset of the
    // index does: an id read from an index that is then reset never reaches
    // a pin.
    const bool dropped = h.index_db->with([&](marl_core::db::Connection& conn) {
      std::vector<Answer> answers;
      for (const fs::path& path : waiting) {
        auto row = marl_core::query::lookup_file_by_key(conn, marl_core::paths::make_path_key(path).key);
        if (!row) continue;  // asked again after the next scan
        answers.push_back({path, *row, !*row && file_is_gone(path)});
      }
      if (found)
        for (const Answer& answer : answers)
          if (answer.row) found(answer.path, answer.row->id);
      return h.pins->with([&](std::vector<PinRecord>& pins) {
        const std::size_t before = pins.size();
        for (const Answer& answer : answers) {
          std::erase_if(pins, [&](PinRecord& pin) {
            if (pin.file_id >= 0 || pin.path != answer.path) return false;
            if (answer.row) {
              pin.file_id = answer.row->id;
              pin.file_name = answer.row->file_name;
            }
            return answer.gone;
          });
        }
        return pins.size() != before;
      });
    });
    if (dropped) save_pins_task(h);
    post_on_ui(h, [h](ui::AppWindowApi& window) { refresh_pins_model(h, window); });
  });
}

void refresh_pins_model(const ControllerHandle& h, ui::AppWindowApi& window) {
  const int sides = window.compare_mode() ? 2 : 1;
  std::array<std::optional<ViewerPageRequest>, 2> shown;
  h.viewer->with([&](const ViewerState& v) {
    for (int side = 0; side < sides; ++side) shown[side] = v.sides[side].open_request;
  });

  std::vector<ui::PinEntry> rows;
  std::array<bool, 2> pinned{false, false};
  h.pins->with([&](const std::vector<PinRecord>& pins) {
    for (const PinRecord& pin : pins) {
      ui::PinEntry row{shown_path(pin.path), shown_name(pin.label),
                       static_cast<int>(pin.page), -1};
      for (int side = 0; side < sides; ++side) {
        if (shown[side] && pin_holds(pin, *shown[side])) {
          if (row.open_side < 0) row.open_side = side;
          pinned[side] = true;
        }
      }
      rows.push_back(std::move(row));
    }
  });
  window.pin_rows()->set_rows(std::move(rows));
  for (int side = 0; side < sides; ++side) window.side(side)->write_pinned(pinned[side]);
}

namespace {

// After a failed save: the pins become those pins.json holds. A pin still in
// memory keeps its record (its file id may be newer); one that comes back
// has the record it was saved with, and is looked up again when that has no
// file id.
void restore_saved_pins(const ControllerHandle& h) {
  const std::vector<PinRecord> saved = h.saved_pins->copy();
  const bool lookups = h.pins->with([&](std::vector<PinRecord>& pins) {
    std::vector<PinRecord> restored;
    for (const PinRecord& record : saved) {
      auto kept = std::find_if(pins.begin(), pins.end(), [&](const PinRecord& pin) {
        return pin.path == record.path && pin.page == record.page && pin.label == record.label;
      });
      if (kept != pins.end()) {
        restored.push_back(std::move(*kept));
        pins.erase(kept);
      } else {
        restored.push_back(record);
      }
    }
    pins = std::move(restored);
    return std::ranges::any_of(pins, [](const PinRecord& pin) { return pin.file_id < 0; });
  });
  if (lookups) resolve_pins_after_scan(h);
  post_on_ui(h, [h](ui::AppWindowApi& window) { refresh_pins_model(h, window); });
}

}  // namespace

void save_pins_task(const ControllerHandle& h, std::optional<PinRecord> pinned) {
  h.runtime->spawn([h, pinned = std::move(pinned)]() mutable {
    // One save at a time, each taking the list as it is when it starts: the
    // last save to run writes the newest list.
    std::lock_guard serial(*h.pins_save_lock);
    appdata::PinnedPages saved;
    std::vector<PinRecord> records;
    h.pins->with([&](const std::vector<PinRecord>& list) {
      records = list;
      for (const PinRecord& pin : list) saved.pins.push_back({pin.path, pin.page, pin.label});
    });
    if (auto written = appdata::save_pins(*h.dirs, saved); !written) {
      marl_core::runtime::logger_for(kLogTarget)
          ->warn("failed to save pins: {}", written.error().message);
      post_toast(h, fmt::format("Could not save pins: {}", written.error().message));
      // The window shows the pins that are saved, not a pin that the next
      // start would not have.
      restore_saved_pins(h);
    } else {
      // A pin unpinned before this save ran is not in the file it wrote.
      const bool holds = pinned && std::ranges::any_of(saved.pins, [&](const appdata::PinRef& pin) {
                           return pin == appdata::PinRef{pinned->path, pinned->page, pinned->label};
                         });
      h.saved_pins->with([&](std::vector<PinRecord>& pins) { pins = std::move(records); });
      if (holds) post_toast(h, fmt::format("Pinned {}", shown_name_utf8(pinned->label)));
    }
  });
}

}  // namespace marlpdf::controller::stage
