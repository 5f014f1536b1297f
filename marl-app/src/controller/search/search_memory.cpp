/*
 * Releases what each connection holds before trimming the heap, so that the trim can include it,
 * and trims again on the pool after the renders are packed.
 */
#include "controller/search/search_memory.h"

#include "controller/viewer/viewer_render.h"
#include "db/index_db.h"
#include "mem/large_buffers.h"
#include "runtime/logging.h"

namespace marlpdf::controller {

void give_back_search_memory(const ControllerHandle& h) {
  const auto release = [](marl_core::db::Connection& conn) {
    if (auto r = marl_core::db::release_connection_memory(conn); !r)
      marl_core::runtime::logger_for("marlpdf::controller")
          ->debug("could not give back a connection's memory: {}", r.error().message);
  };
  for (const auto& reader : {h.search_db, h.lookup_db, h.chunk_db})
    if (reader) reader->with(release);
  // A writer that is in use is skipped, not waited for, so the result is dropped.
  if (h.index_db) (void)h.index_db->try_with(release);
  marl_core::mem::give_back_free_heap_memory();
  if (h.viewer && h.runtime)
    h.runtime->spawn([h] {
      pack_unshown_renders(h);
      marl_core::mem::give_back_free_heap_memory();
    });
}

}  // namespace marlpdf::controller
