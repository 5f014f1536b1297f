#include "content/ocr_page.h"

#include <gtest/gtest.h>

#include <string>

namespace marl_core::content {
namespace {

// Five private-use characters (U+E020..U+E024), as a font with a junk
// Unicode mapping extracts.
const std::string kPua = "\xEE\x80\xA0\xEE\x80\xA1\xEE\x80\xA2\xEE\x80\xA3\xEE\x80\xA4";

TEST(ChooseOcrMerge, ATextLayerIsKeptUnlessItHasNoTextOrIsUnsound) {
  const std::string& pua = kPua;
  const struct {
    const char* name;
    bool exists;
    bool regions;
    std::string text;
    OcrMerge merge;
    bool unsound = false;   // the extractor found the layer unsound
    bool ocr_text = false;  // the body is an earlier OCR reading
  } rows[] = {
      {"no row for the page", false, false, "", OcrMerge::Replace},
      {"regions of a page with text", true, true, "The meter reads volts",
       OcrMerge::AddMissingWords},
      {"regions of a page without text", true, true, "", OcrMerge::AddMissingWords},
      {"whole page, empty", true, false, "\n\n", OcrMerge::Replace},
      {"whole page, punctuation only", true, false, "-- . ,", OcrMerge::Replace},
      {"whole page, a few sound letters", true, false, "cjkname", OcrMerge::AddMissingWords},
      {"whole page, a sound sentence", true, false, "dollarfile costs $5 today",
       OcrMerge::AddMissingWords},
      {"whole page, private-use junk", true, false, pua + pua + " ab", OcrMerge::Replace},
      {"whole page, some junk in much text", true, false,
       pua + " and thirty sound letters in all here", OcrMerge::AddMissingWords},
      {"whole page, too short to judge", true, false, pua + "ab", OcrMerge::AddMissingWords},
      {"whole page, letters the extractor found unsound", true, false,
       "Th h rb r l ghth s st nds t th nd", OcrMerge::Replace, true},
      {"regions of a page the extractor found unsound", true, true, "Th h rb r l ghth s",
       OcrMerge::AddMissingWords, true},
      {"whole page, a sound earlier reading", true, false, "Tbe quick brown fox", OcrMerge::Replace,
       false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(choose_ocr_merge(row.exists, row.regions, row.unsound, row.ocr_text, row.text),
              row.merge);
  }
}

records::OcrWordBox box(std::string text) { return {std::move(text), {0.1f, 0.1f, 0.2f, 0.2f}}; }

// The words a reading added follow the layer, each on its own line, in the
// reading's order; only such lines at the end go.
TEST(TextLayerOf, LeavesTheLayerWithoutTheWordsAReadingAdded) {
  const std::vector<records::OcrWordBox> read = {box("Pin notes"), box("Thermal shutdown"),
                                                 box("Fig 3")};
  const std::pair<std::string, std::string> cases[] = {
      {"Pin notes\nThermal shutdown\nFig 3", "Pin notes"},
      {"Pin notes\nFig 3", "Pin notes"},  // a word the layer knew was not added
      {"Pin notes", "Pin notes"},
      // A layer line that the reading read too cannot be told from an added
      // word: it goes, and the merge adds it back.
      {"Fig 3\nPin notes\nThermal shutdown", "Fig 3"},
      {"Pin notes\nTail line", "Pin notes\nTail line"},
      {"", ""},
  };
  for (const auto& [body, layer] : cases) EXPECT_EQ(text_layer_of(body, read), layer) << body;
  EXPECT_EQ(text_layer_of("Pin notes\nFig 3", {}), "Pin notes\nFig 3");
}

}  // namespace
}  // namespace marl_core::content
