#pragma once

// The controller's state records: the current search, the two viewer sides
// and the pins. Each lives behind its own lock in the ControllerHandle
// (controller/core/handle.h); these are plain data.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "appdata/settings.h"
#include "controller/core/file_ref.h"
#include "controller/core/search_scope.h"
#include "query/decorate.h"
#include "query/search_types.h"
#include "records/records.h"

namespace marlpdf::controller {

// What identifies one published hit on screen: a new search whose keys
// equal the old ones (same pages in the same order, same OCR flags and
// snippets) leaves a quiet refresh's cards as they are.
struct ResultKey {
  std::string path;  // the hit's native path
  std::int64_t file_id = 0;
  std::int32_t page = 0;
  bool from_ocr = false;
  std::string snippet;
  friend bool operator==(const ResultKey&, const ResultKey&) = default;
};

// The current query, its options and its published results.
struct SearchState {
  marl_core::query::SearchFilters filters;
  std::string query;
  std::optional<search_ux::SearchScope> scope;
  std::uint64_t limit = 500;  // max_results of the settings, at least 1
  // Raised by one on every change that makes a running search stale.
  std::uint64_t generation = 0;
  bool match_file_names = false;
  bool case_sensitive = false;
  bool exact_words = false;
  bool show_weaker_matches = false;
  bool newest_first = false;  // the refine panel's sort choice 1
  marl_core::appdata::SearchProfile search_profile = marl_core::appdata::SearchProfile::Datasheets;

  // Keys of the explanation chips the user removed (sent with the request).
  std::vector<std::string> dismissed_keys;
  // File ids of the cards whose further page rows are shown.
  std::unordered_set<std::int64_t> expanded_cards;
  // File ids of the cards folded to their header.
  std::unordered_set<std::int64_t> collapsed_cards;

  // Published results: the hits shown and the highlight terms stored with
  // them. The search code keeps its further bookkeeping here too and empties
  // it in forget_results().
  std::vector<marl_core::query::SearchHit> hits;
  std::vector<std::string> highlight_terms;
  // The running header and footer of each hit's page, parallel to `hits`.
  std::vector<std::string> hit_chromes;
  // Files with several indexed copies: file id -> number of copies.
  std::unordered_map<std::int64_t, std::size_t> copy_counts;
  std::unordered_map<std::int64_t, marl_core::query::FileCitation> citations;
  // The keys of the cards on screen (written by the publish closure).
  std::vector<ResultKey> result_keys;

  // Drops every published result (not the query, scope, filters or
  // options).
  void forget_results() {
    hits.clear();
    highlight_terms.clear();
    hit_chromes.clear();
    copy_counts.clear();
    citations.clear();
    result_keys.clear();
  }
};

// What a viewer side is asked to show.
struct ViewerPageRequest {
  std::filesystem::path path;  // native path of the PDF
  std::string file_name;       // display name
  std::int64_t file_id = -1;   // its files row
  std::int32_t page = 1;       // 1-based
  // The page's stored OCR word boxes (stage::load_ocr_boxes), which the
  // render marks the highlight terms on and finds the passage in, with the
  // flag the render passes on (true when the page's text is its own and the
  // boxes cover only OCRed pictures).
  std::optional<std::vector<marl_core::records::OcrWordBox>> highlight_words;
  bool highlight_words_flag = false;
  // A text to find and highlight on the page (a hit's cleaned snippet).
  std::optional<std::string> highlight_text;
  // A region to bring into view (a figure's rectangle).
  std::optional<marl_core::records::NormRect> focus_rect;
};

// The render key: two renders with keys that do not differ
// (render_key_differs) give the same image.
struct RenderKey {
  std::filesystem::path path;
  std::vector<std::string> terms;
  std::uint64_t mtime_ns = 0;  // 0 when it cannot be read
  std::int32_t page = 0;
  std::uint32_t resolution = 0;
  std::uint32_t figure = 0;  // the second figure of the side's zoom
  std::uint8_t flag = 0;
  std::uint64_t second_meta = 0;  // 0 when it cannot be read
};

// A rendered page (image and word boxes); defined by the viewer's render
// code, held here only by pointer.
struct RenderedPage;
// A cached render packed while no side shows it (viewer_render.h).
struct PackedRender;

struct RenderCacheEntry {
  RenderKey key;
  std::shared_ptr<const RenderedPage> page;
  // Once packed, the render in this form instead of `page`.
  std::shared_ptr<const PackedRender> packed;
};

inline constexpr std::size_t kRenderCacheSize = 16;

// The document outline of the file a side shows.
struct OutlineCache {
  FileRef file;
  std::vector<marl_core::records::OutlineEntry> entries;
};

// The key of a side's page words: the page and its file's stamp.
struct WordsKey {
  PageRef page;
  std::uint64_t mtime_ns = 0;
  std::uint64_t size = 0;
  friend bool operator==(const WordsKey& a, const WordsKey& b) {
    return same_page_ref(a.page, b.page) && a.mtime_ns == b.mtime_ns && a.size == b.size;
  }
};

// A side's selection: recorded at the release, resolved once the page's
// words are read.
struct SideSelection {
  std::vector<std::size_t> word_indices;  // into `words`, in reading (text) or page (area) order
  std::optional<std::vector<std::vector<std::string>>> table;  // an area that forms a table
  std::shared_ptr<const std::vector<marl_core::records::OcrWordBox>> words;
  std::uint64_t serial = 0;             // the side's selection_counter when it began
  marl_core::records::NormRect rect{};  // the normalised drag; lines' bounding box once resolved
};

// One viewer side.
struct ViewerSideState {
  std::optional<ViewerPageRequest> open_request;
  std::shared_ptr<const RenderedPage> rendered;
  std::shared_ptr<const std::vector<marl_core::records::OcrWordBox>> words;
  // Raised by one whenever the side turns to another page.
  std::uint64_t page_counter = 0;
  std::optional<OutlineCache> outline;
  // The render resolution of the open request, when one was computed.
  std::optional<std::uint32_t> render_resolution;
  // The longer side of the side's last page in points (0 before any page).
  float page_long_side_pt = 0;
  // The page whose frame is on screen.
  std::optional<PageRef> shown_page;
  // The hit's passage located on the shown page: a re-render of the same
  // page (another zoom) keeps it in front of the matches.
  std::optional<marl_core::records::NormRect> passage;
  // The file whose outline is being read for this side.
  std::optional<FileRef> outline_request;
  // The longer side in pixels of the shown image; 0 after a failed render.
  std::uint32_t rendered_max_px = 0;
  // Pages of the shown document; 0 until a frame was shown.
  std::uint32_t page_count = 0;
  // The page `words` belong to (they are valid for the shown page only).
  WordsKey words_key;
  std::optional<SideSelection> selection;
  // Raised by every new or cleared selection.
  std::uint64_t selection_counter = 0;
};

struct ViewerState {
  std::array<ViewerSideState, 2> sides;
  // Newest first, at most kRenderCacheSize.
  std::vector<RenderCacheEntry> render_cache;
  // The last table copied from a selection (rows of cells), shared by both
  // sides.
  std::vector<std::vector<std::string>> copied_table;
};

// A pinned page as the controller keeps it (pins.json stores path, page and
// label).
struct PinRecord {
  std::filesystem::path path;
  std::string file_name;  // from the index
  std::string label;
  std::int64_t file_id = 0;
  std::uint32_t page = 0;
};

inline constexpr std::size_t kMaxPins = 8;

}  // namespace marlpdf::controller
