#pragma once

// What a search is limited to: everything (no scope), one PDF, or one
// folder. Changed only by search_ux::set_search_scope.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace marlpdf::controller::search_ux {

// Only pages of one PDF.
struct PdfScope {
  std::string name;            // the PDF's file name
  std::filesystem::path path;  // native path of the PDF
  std::string path_key;        // its path key
  std::int64_t file_id = 0;    // its files row
};

// Only PDFs under one folder.
struct FolderScope {
  std::filesystem::path path;  // native path of the folder
  std::string path_key;        // its path key
  std::string name;            // the folder's name
};

using SearchScope = std::variant<PdfScope, FolderScope>;

// Two scopes are the same when both are none, both are PDFs of the same
// file (same_file_ref: ids decide when both are known, else the paths) and
// name, or both are folders with equal path key and name.
bool same_scope(const std::optional<SearchScope>& a, const std::optional<SearchScope>& b);

}  // namespace marlpdf::controller::search_ux
