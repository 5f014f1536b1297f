#include "controller/core/handle.h"

#include <sqlite3.h>

#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

void SearchInterrupt::interrupt() const {
  if (db_ != nullptr) sqlite3_interrupt(db_);
}

void share_engine_parts(ControllerHandle& h, const std::shared_ptr<AppServices>& services) {
  const auto share = [&services]<typename Part>(Part& part) {
    return std::shared_ptr<Part>(services, &part);
  };
  h.indexer = share(services->indexer());
  h.settings = share(services->settings());
  h.workers = share(services->workers());
  h.index_db = share(services->writer());
  h.search_db = share(services->search_db());
  h.lookup_db = share(services->lookup_db());
}

ui::AppWindowApi* window_on_ui_thread(const ControllerHandle& h) {
  if (std::this_thread::get_id() != h.ui_thread) return nullptr;
  return h.window.data();
}

std::uint64_t bump_search_generation(const ControllerHandle& h, SearchState& state) {
  const std::uint64_t generation = ++state.generation;
  const std::uint64_t running = h.running_generation->load();
  if (running != 0 && running != generation) h.search_interrupt->interrupt();
  return generation;
}

void send_search_trigger(const ControllerHandle& h, std::uint8_t level) {
  h.search_trigger->send(level);
}

bool is_search_superseded(const ControllerHandle& h, std::uint64_t generation) {
  return h.search->with([](const SearchState& s) { return s.generation; }) != generation;
}

}  // namespace marlpdf::controller
