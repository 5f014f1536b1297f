#include "controller/library/pin_list.h"

#include <array>
#include <optional>

#include "controller/core/ui_paths.h"
#include "paths/path_key.h"
#include "query/files.h"
#include "runtime/logging.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller::stage {

namespace appdata = marl_core::appdata;

namespace {

constexpr std::string_view kLogTarget = "marlpdf::controller::stage";

}  // namespace

std::vector<PinRecord> load_pins_at_start(const appdata::AppDirs& dirs, IndexDbReader& search_db) {
  const appdata::PinnedPages stored = appdata::load_pins(dirs);
  std::vector<PinRecord> kept;
  search_db.with([&](marl_core::db::Connection& conn) {
    for (std::size_t i = 0; i < stored.pins.size() && i < kMaxPins; ++i) {
      const appdata::PinRef& pin = stored.pins[i];
      auto row = marl_core::query::lookup_file_by_key(conn, marl_core::paths::make_path_key(pin.path).key);
      if (row && !*row) continue;  // the file is gone from the index
      PinRecord record{pin.path, pin.path.filename().string(), pin.label, -1, pin.page};
      if (row) {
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

void refresh_pins_model(const ControllerHandle& h, ui::AppWindowApi& window) {
  const int sides = window.compare_mode() ? 2 : 1;
  struct Shown {
    std::int64_t file_id = 0;
    std::int32_t page = 0;
  };
  std::array<std::optional<Shown>, 2> shown;
  h.viewer->with([&](const ViewerState& v) {
    for (int side = 0; side < sides; ++side)
      if (const auto& open = v.sides[side].open_request)
        shown[side] = Shown{open->file_id, open->page};
  });

  std::vector<ui::PinEntry> rows;
  std::array<bool, 2> pinned{false, false};
  h.pins->with([&](const std::vector<PinRecord>& pins) {
    for (const PinRecord& pin : pins) {
      ui::PinEntry row{ui_path_text(pin.path), QString::fromStdString(pin.label),
                       static_cast<int>(pin.page), -1};
      for (int side = 0; side < sides; ++side) {
        if (shown[side] && shown[side]->file_id == pin.file_id &&
            shown[side]->page == static_cast<std::int32_t>(pin.page)) {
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

}  // namespace marlpdf::controller::stage
