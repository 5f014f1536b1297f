#include "controller/core/handle.h"

#include <sqlite3.h>

#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

namespace {
// Virtual machine steps between two looks at the ended generation: often
// enough that a superseded statement stops at once, rare enough to cost
// nothing measurable.
constexpr int kProgressSteps = 1000;
}  // namespace

SearchInterrupt::SearchInterrupt(std::shared_ptr<IndexDbReader> reader,
                                 std::shared_ptr<const std::atomic<std::uint64_t>> running_generation)
    : reader_(std::move(reader)), running_(std::move(running_generation)) {
  if (reader_) reader_->set_progress_handler(kProgressSteps, &SearchInterrupt::on_progress, this);
}

SearchInterrupt::~SearchInterrupt() {
  if (reader_) reader_->set_progress_handler(0, nullptr, nullptr);
}

void SearchInterrupt::interrupt(std::uint64_t generation) const {
  // Marked before the interrupt, so a statement that begins after the
  // interrupt had no statement to act on still sees the mark.
  ended_.store(generation);
  if (reader_) reader_->interrupt();
}

int SearchInterrupt::on_progress(void* self) {
  const auto* me = static_cast<const SearchInterrupt*>(self);
  const std::uint64_t running = me->running_ ? me->running_->load() : 0;
  return running != 0 && running == me->ended_.load() ? 1 : 0;
}

void share_engine_parts(ControllerHandle& h, const std::shared_ptr<AppServices>& services) {
  const auto share = [&services]<typename Part>(Part& part) {
    return std::shared_ptr<Part>(services, &part);
  };
  h.services = services;
  h.indexer = share(services->indexer());
  h.settings = share(services->settings());
  h.workers = share(services->workers());
  h.index_db = share(services->writer());
  h.search_db = share(services->search_db());
  h.lookup_db = share(services->lookup_db());
  h.chunk_db = share(services->chunk_db());
}

ui::AppWindowApi* window_on_ui_thread(const ControllerHandle& h) {
  if (std::this_thread::get_id() != h.ui_thread) return nullptr;
  return h.window.data();
}

std::uint64_t bump_search_generation(const ControllerHandle& h, SearchState& state) {
  const std::uint64_t generation = ++state.generation;
  const std::uint64_t running = h.running_generation->load();
  if (running != 0 && running != generation) h.search_interrupt->interrupt(running);
  return generation;
}

void send_search_trigger(const ControllerHandle& h, std::uint8_t level) {
  h.search_trigger->send(level);
}

bool is_search_superseded(const ControllerHandle& h, std::uint64_t generation) {
  return h.search->with([](const SearchState& s) { return s.generation; }) != generation;
}

}  // namespace marlpdf::controller
