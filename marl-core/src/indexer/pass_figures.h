#pragma once

#include <cstdint>
#include <string_view>

namespace marl_core::indexer {

inline constexpr std::int64_t kFigurePagesPerRequest = 6;
// Tries of one batch whose detection failed in a way that may pass (a worker
// crash or time-out, a file that could not be opened).
inline constexpr int kFigureBatchTries = 3;

// Whether a transient figure error names a model or library the worker could
// not load, which no page can be blamed for.
bool is_layout_engine_unavailable(std::string_view message);

}  // namespace marl_core::indexer
