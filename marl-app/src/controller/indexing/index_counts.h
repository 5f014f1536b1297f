#pragma once

// The index counts in the window: read after index changes and at start,
// shown as the six counters and "{} PDF(s) indexed".

#include <cstdint>
#include <string>

#include "controller/core/handle.h"
#include "db/file_rows.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

// Reads the index counts under the writer's lock (zeros when the read
// fails, without a log line) and posts show_index_counts. Any thread but the
// UI thread.
void update_status_counts(const ControllerHandle& h);

// UI thread: the six counters (text_file_count never below 0) and
// "{} PDF(s) indexed".
void show_index_counts(ui::AppWindowApi& window, const marl_core::db::IndexCounts& counts);

// "1 PDF indexed", "{} PDFs indexed".
std::string indexed_count_text(std::int64_t count);

}  // namespace marlpdf::controller
