#pragma once

// The one-entry caches of the search by meaning: the last query vector, the
// last rerank order and the last snippet landing. Each lives behind its own
// lock in the ControllerHandle; resetting the index empties all three. Their
// fields belong to the search code that fills them.

namespace marlpdf::controller {

struct QueryEmbeddingCache {};
struct RerankCache {};
struct LandingCache {};

}  // namespace marlpdf::controller
