#pragma once

// Real documents for the tests that check a fault on the page it was seen
// on: the PDFs of Debian's texlive documentation packages, read from
// /usr/share/doc/texlive-doc, or from the folder MARL_TEXLIVE_DOC names (one
// that holds the same tree, such as unpacked packages). The tests skip when
// the file is not there. scripts/setup unpacks the PDFs of the packages
// (scripts/texlive-doc.lock) under .cache/texlive-doc without installing them,
// and scripts/test points MARL_TEXLIVE_DOC there, so they run on every machine
// that ran the set-up.
//
//   const auto pdf = marl_testing::texlive_doc("latex/tabularray/tabularray.pdf");
//   if (!pdf) GTEST_SKIP() << "texlive-latex-extra-doc is not installed";

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

namespace marl_testing {

inline std::optional<std::filesystem::path> texlive_doc(std::string_view relative) {
  const char* root = std::getenv("MARL_TEXLIVE_DOC");
  const std::filesystem::path path =
      std::filesystem::path(root && *root ? root : "/usr/share/doc/texlive-doc") / relative;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

}  // namespace marl_testing
