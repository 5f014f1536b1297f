#include "worker/ocr_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marl_core::worker {
namespace {

using ocr_rec::CharPlace;
using ocr_rec::RecognizedText;
using ocr_rec::RgbImage;

// A line crop of "letters": dark blocks on light paper. Each block is a
// column range; blocks are 12 rows high (the main band) in a 24-row crop.
struct Block {
  std::uint32_t x0, x1;
};

RgbImage crop_with(std::uint32_t width, const std::vector<Block>& blocks, std::uint8_t paper = 250,
                   std::uint8_t ink = 20) {
  RgbImage img(width, 24);
  std::fill(img.pixels.begin(), img.pixels.end(), paper);
  for (const auto& b : blocks)
    for (std::uint32_t y = 6; y < 18; ++y)
      for (std::uint32_t x = b.x0; x < b.x1; ++x)
        for (int c = 0; c < 3; ++c)
          img.pixels[(static_cast<std::size_t>(y) * width + x) * 3 + c] = ink;
  return img;
}

// A reading of one character per block (the model's place of each being the
// block itself), with a space place wherever `text` has one.
RecognizedText reading(const std::string& text, const std::vector<Block>& blocks) {
  RecognizedText r{text, 0.9f, {}};
  std::size_t b = 0;
  for (std::uint32_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') {
      const float at = b > 0 ? static_cast<float>(blocks[b - 1].x1) : 0.0f;
      r.places.push_back({i, 1, at, at + 1.0f});
      continue;
    }
    r.places.push_back({i, 1, static_cast<float>(blocks[b].x0), static_cast<float>(blocks[b].x1)});
    ++b;
  }
  return r;
}

std::vector<std::string> texts(const std::vector<CropWord>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) out.push_back(w.text);
  return out;
}

TEST(LineWords, SplitsAtWordSpacesOnly) {
  // The main band is 12 rows high, so a word space is 6 columns or more.
  struct Case {
    const char* name;
    std::string text;
    std::vector<Block> blocks;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"letter gaps stay inside a word", "abcd", {{2, 10}, {12, 20}, {23, 31}, {33, 41}}, {"abcd"}},
      {"a word space the model left out",
       "abcd",
       {{2, 10}, {12, 20}, {28, 36}, {38, 46}},
       {"ab", "cd"}},
      {"a gap just under a word space", "abcd", {{2, 10}, {12, 20}, {25, 33}, {35, 43}}, {"abcd"}},
      {"the model's own space is kept even without a gap",
       "ab cd",
       {{2, 10}, {12, 20}, {22, 30}, {32, 40}},
       {"ab", "cd"}},
      {"several words",
       "abcdef",
       {{2, 10}, {12, 20}, {30, 38}, {40, 48}, {60, 68}, {70, 78}},
       {"ab", "cd", "ef"}},
      {"one character", "a", {{2, 10}}, {"a"}},
  };
  for (const auto& c : cases) {
    const auto img = crop_with(90, c.blocks);
    const auto words = split_line_words(img.view(), reading(c.text, c.blocks));
    EXPECT_EQ(texts(words), c.want) << c.name;
  }
}

TEST(LineWords, BoxesCoverEachWordsInk) {
  const std::vector<Block> blocks = {{4, 10}, {12, 20}, {40, 48}, {50, 60}};
  const auto img = crop_with(80, blocks);
  const auto words = split_line_words(img.view(), reading("abcd", blocks));
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].x0, 4.0f);
  EXPECT_EQ(words[0].x1, 20.0f);
  EXPECT_EQ(words[1].x0, 40.0f);
  EXPECT_EQ(words[1].x1, 60.0f);
  for (const auto& w : words) {
    // The rows of the letters with room for ascenders and descenders, within
    // the crop.
    EXPECT_LE(w.y0, 6.0f);
    EXPECT_GE(w.y1, 18.0f);
    EXPECT_GE(w.y0, 0.0f);
    EXPECT_LE(w.y1, 24.0f);
  }
}

TEST(LineWords, InkIsFoundWhateverThePaperAndRulesAreNotInk) {
  const std::vector<Block> blocks = {{2, 10}, {12, 20}, {28, 36}, {38, 46}};
  // Light letters on dark paper.
  const auto inverted = crop_with(60, blocks, 30, 220);
  EXPECT_EQ(texts(split_line_words(inverted.view(), reading("abcd", blocks))),
            (std::vector<std::string>{"ab", "cd"}));

  // A ruling line through the letters' rows would join every column.
  auto ruled = crop_with(60, blocks);
  for (std::uint32_t x = 0; x < 60; ++x)
    for (int c = 0; c < 3; ++c) ruled.pixels[(16 * 60 + x) * 3 + c] = 0;
  EXPECT_EQ(texts(split_line_words(ruled.view(), reading("abcd", blocks))),
            (std::vector<std::string>{"ab", "cd"}));
}

// The model can place a character where the crop shows no ink (a faint
// letter at the line's end): its word still gets a box of at least one
// column inside the crop.
TEST(LineWords, ACharacterReadOnBlankPaperKeepsABoxInsideTheCrop) {
  const std::vector<Block> blocks = {{2, 10}, {12, 20}};
  const auto img = crop_with(60, blocks);
  RecognizedText r = reading("ab", blocks);
  r.text += "c";
  r.places.push_back({2, 1, 52.0f, 58.0f});
  const auto words = split_line_words(img.view(), r);
  ASSERT_EQ(texts(words), (std::vector<std::string>{"ab", "c"}));
  for (const auto& w : words) {
    EXPECT_LT(w.x0, w.x1) << w.text;
    EXPECT_GE(w.x0, 0.0f) << w.text;
    EXPECT_LE(w.x1, 60.0f) << w.text;
  }
}

TEST(LineWords, WithoutPlacesOrInkOnlyTheModelsSpacesCount) {
  const RgbImage blank = crop_with(60, {});
  struct Case {
    const char* name;
    RecognizedText reading;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"no places", {"ab  cd ", 0.9f, {}}, {"ab", "cd"}},
      {"places on a blank crop",
       reading("ab cd", {{2, 10}, {12, 20}, {38, 46}, {48, 56}}),
       {"ab", "cd"}},
      {"nothing read", {"", 0.0f, {}}, {}},
  };
  for (const auto& c : cases) {
    const auto words = split_line_words(blank.view(), c.reading);
    EXPECT_EQ(texts(words), c.want) << c.name;
    for (const auto& w : words) {
      EXPECT_LT(w.x0, w.x1) << c.name;
      EXPECT_LT(w.y0, w.y1) << c.name;
    }
  }
}

}  // namespace
}  // namespace marl_core::worker
