#include "content/language.h"

#include "text/english_words.h"
#include "text/utf8.h"

namespace marl_core::content {

bool append_language_sample(std::string& sample, std::string_view page_text) {
  if (sample.size() > kLanguageSampleBytes - 1) return false;
  const std::size_t room = kLanguageSampleBytes - sample.size();
  sample.append(page_text.substr(0, text::utf8_floor(page_text, room)));
  sample.push_back(' ');
  return true;
}

int language_flag_of(std::span<const cards::DocumentPage> pages) {
  std::string sample;
  for (const auto& page : pages) {
    if (!append_language_sample(sample, page.second)) break;
  }
  return text::language_flag(text::count_english_words(sample));
}

}  // namespace marl_core::content
