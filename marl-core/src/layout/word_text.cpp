#include "layout/word_text.h"

namespace marl_core::layout {

std::vector<std::size_t> words_in_rect(std::span<const worker::OcrWordBox>,
                                       const worker::NormRect&) {
  return {};
}

std::string region_text_lines(std::span<const worker::OcrWordBox>, std::span<const std::size_t>) {
  return {};
}

}  // namespace marl_core::layout
