#pragma once

// Which file a page reference names, where the index id alone cannot say.

#include <cstdint>
#include <filesystem>

#include "controller/core/state.h"

namespace marlpdf::controller {

// Whether two references name the same file. Ids decide when both are
// known; a pin that waits for its file (id -1 until a scan finds it in a new
// or rebuilt index), and a page opened from one, are matched by path, since
// every waiting pin shares that id.
inline bool same_file_ref(std::int64_t a_id, const std::filesystem::path& a_path, std::int64_t b_id,
                          const std::filesystem::path& b_path) {
  if (a_id >= 0 && b_id >= 0) return a_id == b_id;
  return a_path == b_path;
}

// Whether `pin` holds the page `request` asks for.
inline bool pin_holds(const PinRecord& pin, const ViewerPageRequest& request) {
  return static_cast<std::int32_t>(pin.page) == request.page &&
         same_file_ref(pin.file_id, pin.path, request.file_id, request.path);
}

}  // namespace marlpdf::controller
