// The functions of page_objects.h in the executable: forwarded to
// libmarlpdf_page_objects.so, opened at the first call.

#include "pdf_pages/page_objects_library.h"
#include "platform/on_demand_library.h"

namespace marl_core::pdf_pages {
namespace {

const std::expected<const PageObjectsLibrary*, std::string>& library() {
  static const auto loaded = platform::on_demand_table<PageObjectsLibrary>(
      kPageObjectsLibraryFile, kPageObjectsLibraryEntry);
  return loaded;
}

}  // namespace

// Without the library the page tree is not known: every page counts as a
// page of its own, as before.
std::vector<std::uint32_t> first_uses_of_page_objects(int fd) {
  if (!library()) return {};
  return (*library())->first_uses_of_page_objects(fd);
}

}  // namespace marl_core::pdf_pages
