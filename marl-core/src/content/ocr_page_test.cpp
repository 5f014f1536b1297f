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
    bool unsound = false;  // the extractor found the layer unsound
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
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(choose_ocr_merge(row.exists, row.regions, row.unsound, row.text), row.merge);
  }
}

}  // namespace
}  // namespace marl_core::content
