#include "cards/cards.h"

namespace marl_core::cards {

PageKind page_kind_from_stored(std::int64_t value) {
  if (value < 0 || value > 5) return PageKind::Text;
  return static_cast<PageKind>(value);
}

DocumentCards build_page_contexts(std::span<const DocumentPage> pages,
                                  std::span<const worker::OutlineEntry>) {
  DocumentCards out;
  for (const auto& p : pages) out.cards.push_back(PageCard{p.second, {}, {}, {}, PageKind::Text});
  return out;
}

PageCard build_page_card(std::string_view text, std::span<const std::string>,
                         std::string_view context, std::string_view chrome) {
  return PageCard{std::string(text), std::string(context), std::string(chrome), {},
                  PageKind::Text};
}

std::vector<AcronymPair> extract_acronyms(std::span<const std::string>) { return {}; }

bool is_figure_region_label(std::string_view label) {
  return label == "image" || label == "chart" || label == "table" || label == "formula" ||
         label == "algorithm";
}

void is_datasheet_plot(std::vector<worker::FigureBox>&, std::string_view,
                       std::span<const std::string>) {}

std::vector<FigureRow> build_figure_text(std::span<const worker::FigureBox>,
                                         std::span<const std::string>) {
  return {};
}

std::string canonical_figure_kind(std::string_view tags, std::span<const std::string>) {
  return std::string(tags);
}

std::string figure_tags_text(std::span<const FigureRow>, std::span<const DocumentPage>) {
  return {};
}

bool is_usable_pdf_title(std::string_view) { return false; }

}  // namespace marl_core::cards
