#pragma once

// The bookmarks of a document as a flat list for the viewer's contents panel.

#include <vector>

#include "records/records.h"
#include "worker/pdf_document.h"

namespace marl_core::worker {

// Depth-first, in document order, children before later siblings. Bounded
// whatever the file holds: at most 5000 bookmarks visited, 1000 entries,
// titles of 200 characters, depth reported up to 15; a bookmark met twice
// (a cycle) is not followed again. Bookmarks without a title or without a
// page inside the document give no entry, but their children are still
// listed. Never fails.
std::vector<records::OutlineEntry> read_pdf_outline(const PdfDocument& doc);

}  // namespace marl_core::worker
