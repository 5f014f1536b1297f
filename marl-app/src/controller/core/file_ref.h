#pragma once

// Which file a page reference names, where the index id alone cannot say.
// Every comparison of a side's, a pin's or a hit's file or page goes
// through here.

#include <cstdint>
#include <filesystem>

#include "query/search_types.h"

namespace marlpdf::controller {

// A file as a page reference holds it: its index id (-1 while the file
// waits for one: a pin or a side whose file is not in the current index
// yet) and its native path.
struct FileRef {
  std::int64_t id = -1;
  std::filesystem::path path;
};

// One page of a file (1-based).
struct PageRef {
  FileRef file;
  std::int32_t page = 0;
};

// Whether two references name the same file. Ids decide when both are
// known; a pin that waits for its file (id -1 until a scan finds it in a new
// or rebuilt index), and a page opened from one, are matched by path, since
// every waiting pin shares that id.
inline bool same_file_ref(std::int64_t a_id, const std::filesystem::path& a_path, std::int64_t b_id,
                          const std::filesystem::path& b_path) {
  if (a_id >= 0 && b_id >= 0) return a_id == b_id;
  return a_path == b_path;
}

inline bool same_file_ref(const FileRef& a, const FileRef& b) {
  return same_file_ref(a.id, a.path, b.id, b.path);
}

inline bool same_page_ref(const PageRef& a, const PageRef& b) {
  return a.page == b.page && same_file_ref(a.file, b.file);
}

// The file and page of anything that holds `file_id`, `path` and `page`
// (a viewer request, a pin).
template <typename T>
FileRef file_ref_of(const T& x) {
  return FileRef{x.file_id, x.path};
}
template <typename T>
PageRef page_ref_of(const T& x) {
  return PageRef{file_ref_of(x), static_cast<std::int32_t>(x.page)};
}

// A search hit's file and page (hits always come from the current index).
inline FileRef file_ref_of(const marl_core::query::SearchHit& hit) {
  return FileRef{hit.file_id, hit.path.path};
}
inline PageRef page_ref_of(const marl_core::query::SearchHit& hit) {
  return PageRef{file_ref_of(hit), hit.page_num};
}

// Whether `id`, an index id, is the file that the window names by `ui_id`:
// the window's cards, rows and scope hold the low 32 bits of ids of the
// current index.
inline bool same_file(std::int64_t id, int ui_id) {
  return static_cast<std::uint32_t>(id) == static_cast<std::uint32_t>(ui_id);
}

// Whether `ref` is the file with the index id `id`, or with the window's
// `ui_id`. A reference that waits for its id names no file by id: a side
// takes its file's id from the first results that list that file by its path
// (give_viewer_file_ids_from_hits) or after a scan, and is matched from then
// on, which is also what lets the window compare the ids it holds.
inline bool ref_has_id(const FileRef& ref, std::int64_t id) { return ref.id >= 0 && ref.id == id; }
inline bool ref_has_ui_id(const FileRef& ref, int ui_id) {
  return ref.id >= 0 && same_file(ref.id, ui_id);
}

// Whether `pin` holds the page `request` asks for.
template <typename Pin, typename Request>
bool pin_holds(const Pin& pin, const Request& request) {
  return same_page_ref(page_ref_of(pin), page_ref_of(request));
}

}  // namespace marlpdf::controller
