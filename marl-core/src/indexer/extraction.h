#pragma once

// Turning found PDFs into index content through the background worker, and
// reading the document facts of rows that lack them.

#include <cstdint>
#include <string>
#include <vector>

#include "content/extracted_file.h"
#include "db/connection.h"
#include "indexer/indexer.h"
#include "indexer/walk.h"
#include "worker/protocol.h"

namespace marl_core::indexer {

inline constexpr std::size_t kIndexChangedEvery = 25;
// How many files beyond the one being stored the worker may have read: a
// file slow to store then seldom leaves the worker waiting, and at most this
// many replies wait in memory.
inline constexpr std::size_t kFilesReadAhead = 4;
// Beyond the first file ahead, the worker reads on only while the replies
// waiting hold less page text than this.
inline constexpr std::size_t kReadAheadTextBytes = 64u << 20;

// How far a batch's worker may read ahead of the file being stored. A
// `files` of 0 counts as 1: the next file is always read.
struct ReadAheadLimits {
  std::size_t files = kFilesReadAhead;
  std::size_t text_bytes = kReadAheadTextBytes;
};

inline constexpr std::int64_t kInfoBatchSize = 64;
inline constexpr std::string_view kEncryptedMessage = "PDF is encrypted or password-protected";

// Stable: higher priority first, then newer first.
void order_for_extraction(std::vector<FoundFile>& files);

// Under the writer's lock: what the earlier row of `f` carries, the rows of
// its extraction, one transaction. The file's id.
db::DbResult<std::int64_t> store_extraction(db::Connection& conn, const FoundFile& f,
                                            content::ExtractionAnalysis analysis,
                                            const worker::response::Extracted& extracted);

// One Extract request per file, then stores the file row, its pages, facts
// and OCR queue rows in one transaction, or a failure row. A file whose
// storing fails is logged and recorded as a failure that may pass, so that a
// later scan extracts it again. The worker reads the files ahead of the one
// being stored within `limits`. True when anything reached the database.
bool index_file_batch(std::vector<FoundFile> files, Indexer& indexer, ReadAheadLimits limits = {});

// Facts of up to 64 indexed files without them; false when none was left.
bool read_document_info_pass(Indexer& indexer);

// Whether a file is still under the included roots and under no exclusion
// of the current settings.
bool file_still_wanted(const paths::PathRecord& record, const appdata::AppSettings& settings);

}  // namespace marl_core::indexer
