#pragma once

// Storage of page chunk vectors for search by meaning. A page is waiting to
// be embedded while it has no page_embeddings row; chunk ids only grow
// (AUTOINCREMENT), also after every vector was deleted.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "db/connection.h"

namespace marl_core::db {

// Characters kept of a page's embedding prefix.
inline constexpr std::size_t kEmbedPrefixChars = 160;

struct PageToEmbed {
  std::int64_t rowid = 0;
  std::string body;    // pages_fts.body as stored (segmented)
  std::string prefix;  // title, " — ", deepest heading; at most 160 characters
};

struct ChunkVector {
  std::int64_t start_byte = 0;  // in the stored body
  std::int64_t end_byte = 0;
  std::vector<std::uint8_t> vec;  // stored unchanged
};

struct PageChunkVectors {
  std::int64_t page_rowid = 0;
  std::vector<ChunkVector> chunks;  // possibly empty
};

// The model of one stored page embedding; nothing when there is none.
DbResult<std::optional<std::string>> stored_embedding_model(Connection& conn);
// Deletes every chunk vector and page embedding, in one transaction.
DbStatus clear_all_embeddings(Connection& conn);
// (pages embedded, all pages).
DbResult<std::pair<std::int64_t, std::int64_t>> count_embedded_pages(Connection& conn);
// Pages above `after_rowid` without an embedding and without an OCR queue row
// of their own, ascending rowid, at most `limit`.
DbResult<std::vector<PageToEmbed>> list_pages_to_embed(Connection& conn, std::int64_t after_rowid,
                                                       std::int64_t limit);
// For each of `pages` (as listed), whether it is still that page when its
// vectors come back: still waiting, with the same body and prefix. A
// re-extraction meanwhile may have given a listed rowid to a new page.
DbResult<std::vector<bool>> pages_still_listed(Connection& conn,
                                               std::span<const PageToEmbed> pages);
// Replaces the vectors of every listed page and records the model, all in one
// transaction.
DbStatus store_page_embeddings(Connection& conn, std::string_view model,
                               std::span<const PageChunkVectors> pages);

// The prefix of a page from its file's title and its stored context.
std::string embedding_prefix(std::string_view title, std::string_view context);

}  // namespace marl_core::db
