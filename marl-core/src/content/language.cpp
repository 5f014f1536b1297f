/*
 * Collects the opening text of a document, page after page, into one bounded string and runs the
 * English word count over it. language_flag_of stops at the first page that finds the sample full.
 */
#include "content/language.h"

#include "text/english_words.h"
#include "text/utf8.h"

namespace marl_core::content {
namespace {

bool sample_is_full(std::string_view sample) { return sample.size() > kLanguageSampleBytes - 1; }

}  // namespace

bool append_language_sample(std::string& sample, std::string_view page_text) {
  if (sample_is_full(sample)) return false;
  // At least 1 after the check above. The space comes on top of it: 19998 bytes and a 2-byte
  // character end at 20001.
  const std::size_t room = kLanguageSampleBytes - sample.size();
  sample.append(page_text.substr(0, text::utf8_floor(page_text, room)));
  sample.push_back(' ');
  return true;
}

bool LanguageSample::full() const { return sample_is_full(text_); }

void LanguageSample::add(std::string_view page_text) { append_language_sample(text_, page_text); }

int LanguageSample::flag() const { return text::language_flag(text::count_english_words(text_)); }

int language_flag_of(std::span<const cards::DocumentPage> pages) {
  LanguageSample sample;
  for (const auto& page : pages) {
    if (sample.full()) break;
    sample.add(page.second);
  }
  return sample.flag();
}

}  // namespace marl_core::content
