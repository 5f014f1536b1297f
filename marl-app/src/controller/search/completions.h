#pragma once

// The completion the search field offers for the word being typed, from the
// index vocabulary.

#include <optional>
#include <string>

#include "controller/core/handle.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

// On the task pool: unless the query has changed since, completes the last
// word of `text` on the search connection and posts show_completions. A
// failed or interrupted lookup posts nothing. Any thread.
void suggest_completions_task(const ControllerHandle& h, std::string text);

// UI thread. While query_text is still `text`: completion_base_length (in
// UTF-16 units), completion_base and completion_suffix ("" for none).
void show_completions(ui::AppWindowApi& window, const std::string& text,
                      const std::optional<std::string>& completion);

}  // namespace marlpdf::controller
