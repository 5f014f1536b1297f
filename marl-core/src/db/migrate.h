#pragma once

// Upgrading index files of older schema versions, and emptying the index.

#include <cstdint>

#include "db/connection.h"

namespace marl_core::db {

// Rows read per batch by the re-segmentation passes.
inline constexpr std::int64_t kResegmentBatch = 500;

// Raises the schema version one step per transaction until it reaches the
// current one. A failed step is rolled back and its error returned; earlier
// steps stay committed, so the next run resumes there. A current file
// returns at once without a transaction.
DbStatus migrate_index_schema(Connection& conn);

// Drops every table and creates the schema again in one transaction, keeping
// the chunk id sequence so that new chunk ids continue above all earlier
// ones. On error the old index is unchanged.
DbStatus reset_index(Connection& conn);

}  // namespace marl_core::db
