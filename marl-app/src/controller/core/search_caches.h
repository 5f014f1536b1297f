#pragma once

// The one-entry caches of the search by meaning: the last query vector, the
// last rerank order and the last snippet landing. Each lives behind its own
// lock in the ControllerHandle; resetting the index empties all three. An
// entry is replaced whole after a successful answer and never cleared
// otherwise, so a rerun of the same query over the same hits (a refresh
// after an index change, showing the weaker matches) costs no worker call.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "embed/catalogue.h"

namespace marlpdf::controller {

// A hit's page: (file id, page number).
using HitKey = std::pair<std::int64_t, std::int32_t>;

struct QueryEmbeddingCache {
  std::string query;
  marl_core::embed::EmbeddingProfile profile = marl_core::embed::EmbeddingProfile::None;
  std::vector<float> vector;
};

// Keyed by profile, query and the candidates' pages in candidate order.
struct RerankCache {
  marl_core::embed::EmbeddingProfile profile = marl_core::embed::EmbeddingProfile::None;
  std::string query;
  std::vector<HitKey> keys;
  std::vector<float> scores;  // one per candidate
};

// A landed snippet: the hit's position in the list and its window text.
using LandedSnippet = std::pair<std::size_t, std::string>;

// Keyed by query and the pages of the whole hit list in order; the profile
// takes no part.
struct LandingCache {
  std::string query;
  std::vector<HitKey> keys;
  std::vector<LandedSnippet> results;
};

}  // namespace marlpdf::controller
