#pragma once

// What the window gives back once its searches are done (the search loop's
// idle step).

#include "controller/core/handle.h"

namespace marlpdf::controller {

// Once the searches are done, what they left behind goes back to the
// system: the page cache of every connection the window holds (the three
// readers, and the writer unless the indexer holds it), the index pages the
// readers mapped (a large search touches tens of MiB of the file through the
// map, and they count as the window's memory while mapped), and the free
// room the searches left in the threads' heaps. The renders of pages the
// searches opened that no side shows any more are packed on the pool (some
// ms each, which a search that comes meanwhile need not wait for). Blocks
// for the readers' locks; any thread but the UI thread.
void give_back_search_memory(const ControllerHandle& h);

}  // namespace marlpdf::controller
