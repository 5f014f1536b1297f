#pragma once

// The language sample of a document: the text the English vote of a file is
// counted over, whether it is taken at extraction or later from the stored
// pages.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "cards/cards.h"

namespace marl_core::content {

inline constexpr std::size_t kLanguageSampleBytes = 20000;

// Appends as much of `page_text` as keeps `sample` within 20000 bytes (cut
// back to a character boundary), then one space. Returns false, appending
// nothing, once the sample already holds more than 19999 bytes.
bool append_language_sample(std::string& sample, std::string_view page_text);

// The sample of one document, fed its pages in page order.
class LanguageSample {
 public:
  // True once a further page would add nothing: the caller need not read the
  // later pages at all.
  bool full() const;
  // append_language_sample on this sample.
  void add(std::string_view page_text);
  // The language flag (1 English, 0 not English, -1 too little text) of what
  // has been added so far.
  int flag() const;

 private:
  std::string text_;
};

// The language flag of the sample of `pages`, taken in order.
int language_flag_of(std::span<const cards::DocumentPage> pages);

}  // namespace marl_core::content
