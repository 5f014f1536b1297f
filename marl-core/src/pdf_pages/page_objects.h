#pragma once

// Which pages of a PDF are one page object that its page tree lists again.
// A page object met again is the same page: its text and its reading are
// those of its first use, so a file that lists one page many times costs
// what its distinct pages cost.

#include <cstdint>
#include <vector>

namespace marl_core::pdf_pages {

// For each page of the PDF open on `fd`, in page-tree order, the 0-based
// index of the first page that is the same page object (its own index for
// a page met first). Empty when the page tree cannot be read. The file is
// read through a descriptor of its own (positioned reads of `fd` elsewhere
// are not disturbed); nothing is written.
std::vector<std::uint32_t> first_uses_of_page_objects(int fd);

}  // namespace marl_core::pdf_pages
