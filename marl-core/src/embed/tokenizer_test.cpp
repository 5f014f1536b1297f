/*
 * Checks tokenizer loading and encoding end to end: a small JSON definition goes in, and the token
 * ids, type ids and attention masks that come out are compared with exact lists. Three
 * vocabularies serve the cases: the BPE and Unigram ones written out here, and a WordPiece one
 * built by a testing helper. Most tests pass through load(), which expects the JSON to be
 * accepted, while refusals and file reading call the factory functions directly. Expected ids are
 * positions in these vocabularies, so renumbering an entry means updating the lists that use it.
 */
#include "embed/tokenizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "testing/embed_models.h"
#include "testing/temp_dir.h"

namespace marl_core::embed {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Ids = std::vector<std::int64_t>;

// Shortcut for definitions that are expected to load; the loader's own message is put into the
// test failure, so a rejected fixture says which part was refused.
Tokenizer load(const std::string& json) {
  auto t = Tokenizer::from_json(json);
  EXPECT_TRUE(t.has_value()) << (t ? "" : t.error().message);
  return std::move(*t);
}

// Byte-level BPE in the style of ModernBERT-family models: a pattern split,
// then the byte map, "[CLS] A [SEP]".
const char* kBpeJson = R"({
  "added_tokens": [
    {"id":0,"content":"[CLS]","special":true,"lstrip":false,"rstrip":false},
    {"id":1,"content":"[SEP]","special":true,"lstrip":false,"rstrip":false},
    {"id":2,"content":"[MASK]","special":true,"lstrip":true,"rstrip":false}
  ],
  "normalizer": {"type":"NFC"},
  "pre_tokenizer": {"type":"Sequence","pretokenizers":[
    {"type":"Split","pattern":{"Regex":"'s|'t| ?\\p{L}+| ?\\p{N}{1,3}| ?[^\\s\\p{L}\\p{N}]+|\\s+(?!\\S)|\\s+"},
     "behavior":"Isolated","invert":false},
    {"type":"ByteLevel","add_prefix_space":false,"trim_offsets":true,"use_regex":false}]},
  "post_processor": {"type":"TemplateProcessing",
    "single":[{"SpecialToken":{"id":"[CLS]","type_id":0}},{"Sequence":{"id":"A","type_id":0}},{"SpecialToken":{"id":"[SEP]","type_id":0}}],
    "pair":[{"SpecialToken":{"id":"[CLS]","type_id":0}},{"Sequence":{"id":"A","type_id":0}},{"SpecialToken":{"id":"[SEP]","type_id":0}},
            {"Sequence":{"id":"B","type_id":0}},{"SpecialToken":{"id":"[SEP]","type_id":0}}],
    "special_tokens":{"[CLS]":{"id":"[CLS]","ids":[0],"tokens":["[CLS]"]},"[SEP]":{"id":"[SEP]","ids":[1],"tokens":["[SEP]"]}}},
  "model": {"type":"BPE","dropout":null,"unk_token":null,"continuing_subword_prefix":null,"end_of_word_suffix":null,
    "fuse_unk":false,"byte_fallback":false,"ignore_merges":false,
    "vocab":{"[CLS]":0,"[SEP]":1,"[MASK]":2,"h":3,"e":4,"l":5,"o":6,"w":7,"r":8,"d":9,"Ġ":10,"he":11,"ll":12,
             "hell":13,"hello":14,"Ġw":15,"or":16,"Ġwor":17,"Ġworl":18,"Ġworld":19,"!":20,"1":21,"2":22,"12":23,
             "Ã":24,"©":25,"Ã©":26,"'s":27,"'":28,"s":29},
    "merges":["h e","l l","he ll","hell o",["Ġ","w"],"o r","Ġw or","Ġwor l","Ġworl d","1 2","Ã ©","' s"]}
})";

// Sentencepiece-style Unigram in the style of XLM-R models: a byte map
// (read as NFKC) and runs of blanks made one, "▁" for blanks, "<s> A </s>".
const char* kUnigramJson = R"({
  "added_tokens": [
    {"id":0,"content":"<s>","special":true},{"id":1,"content":"<pad>","special":true},
    {"id":2,"content":"</s>","special":true},{"id":3,"content":"<unk>","special":true}
  ],
  "normalizer": {"type":"Sequence","normalizers":[
    {"type":"Precompiled","precompiled_charsmap":"ALQCAACEAAAAAACAAQAAgMz8AgC4BQAAhyIAgMzkAgC4PQAAeyIAgMzsAgC4BQAAiyIAgA=="},
    {"type":"Replace","pattern":{"Regex":" {2,}"},"content":" "}]},
  "pre_tokenizer": {"type":"Metaspace","replacement":"▁","prepend_scheme":"always","split":true},
  "post_processor": {"type":"TemplateProcessing",
    "single":[{"SpecialToken":{"id":"<s>","type_id":0}},{"Sequence":{"id":"A","type_id":0}},{"SpecialToken":{"id":"</s>","type_id":0}}],
    "pair":[{"SpecialToken":{"id":"<s>","type_id":0}},{"Sequence":{"id":"A","type_id":0}},{"SpecialToken":{"id":"</s>","type_id":0}},
            {"SpecialToken":{"id":"</s>","type_id":0}},{"Sequence":{"id":"B","type_id":0}},{"SpecialToken":{"id":"</s>","type_id":0}}],
    "special_tokens":{"<s>":{"id":"<s>","ids":[0],"tokens":["<s>"]},"</s>":{"id":"</s>","ids":[2],"tokens":["</s>"]}}},
  "model": {"type":"Unigram","unk_id":3,"byte_fallback":false,"vocab":[
    ["<s>",0.0],["<pad>",0.0],["</s>",0.0],["<unk>",0.0],["▁",-2.0],["▁hello",-3.0],["▁world",-3.0],
    ["▁he",-4.0],["llo",-4.0],["▁wor",-5.0],["ld",-5.0],["h",-6.0],["e",-6.0],["l",-6.0],["o",-6.0],
    ["▁hel",-4.5],["▁x",-7.0]]}
})";

// One text and the ids it must give under one tokenizer definition. The name becomes part of the
// test name, so it has to be unique in the suite and made of letters, digits and underscores.
struct Case {
  const char* name;
  const char* json;
  std::string text;
  Ids ids;  // without special tokens
};

class EncodeCases : public ::testing::TestWithParam<Case> {};

TEST_P(EncodeCases, GivesTheIdsOfTheText) {
  const auto& c = GetParam();
  auto t = load(c.json);
  // Special tokens are off, so the lists hold only what the text itself yields, and empty text
  // gives an empty list.
  auto e = t.encode(c.text, false);
  ASSERT_TRUE(e.has_value()) << e.error().message;
  EXPECT_THAT(e->ids, ElementsAreArray(c.ids)) << c.text;
  // Nothing is padded here, so the mask is a 1 for each id. The parentheses matter: Ids(n, 1) is n
  // ones, while Ids{n, 1} would be a list of two numbers.
  EXPECT_EQ(e->attention_mask, Ids(c.ids.size(), 1));
}

// The cases below keep raw pointers from c_str(), so this string has to stay alive and unchanged
// while the tests run.
const std::string kWordPiece = marl_testing::wordpiece_tokenizer_json();

// Some results worth tracing. "unaffx" gives the single id 1, because one piece without a match
// turns the whole word into the unknown token. "é" is two UTF-8 bytes, mapped to "Ã" and "©" and
// merged into id 26. In "hello [MASK]" the token has lstrip set and swallows the blank, so no "Ġ"
// (10) appears. For Unigram, "▁hello" scores -3 against -8 for "▁he" plus "llo", so the whole word
// wins. "yz" becomes "▁" (4) and one unknown id 3, the two unknown letters being fused.
INSTANTIATE_TEST_SUITE_P(
    Tokenizers, EncodeCases,
    ::testing::Values(
        Case{"wp_words", kWordPiece.c_str(), "The quick brown fox.", {5, 6, 7, 8, 13}},
        Case{"wp_pieces", kWordPiece.c_str(), "unaffable", {9, 10, 11}},
        Case{"wp_punctuation_and_suffix", kWordPiece.c_str(), "Hello,worlds", {14, 12, 15, 16}},
        Case{"wp_accents_stripped", kWordPiece.c_str(), "CAFÉ", {18}},
        Case{"wp_cjk_split_per_letter", kWordPiece.c_str(), "中文", {19, 20}},
        Case{"wp_unknown_word", kWordPiece.c_str(), "hello xyzzy", {14, 1}},
        Case{"wp_unknown_piece_makes_word_unknown", kWordPiece.c_str(), "unaffx", {1}},
        Case{"wp_added_token_in_text", kWordPiece.c_str(), "hello [MASK] world", {14, 4, 15}},
        Case{"wp_control_and_blanks", kWordPiece.c_str(), "\thello\u0007\n\u00a0world ", {14, 15}},
        Case{"wp_empty", kWordPiece.c_str(), "", {}},
        Case{"bpe_words", kBpeJson, "hello world", {14, 19}},
        Case{"bpe_punctuation_and_digits", kBpeJson, "hello!12", {14, 20, 23}},
        Case{"bpe_two_byte_letter", kBpeJson, "é", {26}},
        Case{"bpe_contraction", kBpeJson, "hello's", {14, 27}},
        Case{"bpe_added_token_eats_blank_before", kBpeJson, "hello [MASK]", {14, 2}},
        Case{"uni_whole_words_win", kUnigramJson, "hello world", {5, 6}},
        Case{"uni_blank_runs_made_one", kUnigramJson, "hello   world", {5, 6}},
        Case{"uni_fullwidth_letters_folded", kUnigramJson, "ｈｅｌｌｏ", {5}},
        Case{"uni_unknown_letters_fused", kUnigramJson, "yz", {4, 3}},
        Case{"uni_known_prefix_then_unknown", kUnigramJson, "xq", {16, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tokenizer, AddsTheTemplateTokensAndTypeIds) {
  auto t = load(kWordPiece);
  auto single = t.encode("hello", true);
  ASSERT_TRUE(single.has_value());
  EXPECT_THAT(single->ids, ElementsAre(2, 14, 3));
  EXPECT_THAT(single->type_ids, ElementsAre(0, 0, 0));
  auto pair = t.encode_pair("hello", "world", true);
  ASSERT_TRUE(pair.has_value());
  EXPECT_THAT(pair->ids, ElementsAre(2, 14, 3, 15, 3));
  // The closing [SEP] carries the type of the second text, while the one between the texts still
  // belongs to the first.
  EXPECT_THAT(pair->type_ids, ElementsAre(0, 0, 0, 1, 1));

  auto uni = load(kUnigramJson);
  auto upair = uni.encode_pair("hello", "world", true);
  ASSERT_TRUE(upair.has_value());
  // This pair template puts two "</s>" (id 2) between the texts, unlike the single [SEP] of the
  // WordPiece one.
  EXPECT_THAT(upair->ids, ElementsAre(0, 5, 2, 2, 6, 2));
}

// Swaps the post-processor in the WordPiece JSON and keeps the rest, so differences in the ids
// come from the processor alone. Both wrap a single text the same way; for a pair, RoBERTa doubles
// the middle separator and leaves every type id at 0.
TEST(Tokenizer, ReadsBertAndRobertaProcessors) {
  struct ProcCase {
    const char* type;
    Ids pair_ids;
    Ids pair_types;
  };
  const ProcCase cases[] = {{"BertProcessing", {2, 14, 3, 15, 3}, {0, 0, 0, 1, 1}},
                            {"RobertaProcessing", {2, 14, 3, 3, 15, 3}, {0, 0, 0, 0, 0, 0}}};
  for (const auto& c : cases) {
    auto j = nlohmann::json::parse(kWordPiece);
    // nlohmann::json reads a braced list as an object when each element is a pair starting with a
    // string, otherwise as an array. So the outer braces give an object and {"[SEP]", 3} becomes
    // the array ["[SEP]", 3].
    j["post_processor"] = {{"type", c.type}, {"sep", {"[SEP]", 3}}, {"cls", {"[CLS]", 2}}};
    auto t = load(j.dump());
    auto single = t.encode("hello", true);
    ASSERT_TRUE(single.has_value());
    EXPECT_THAT(single->ids, ElementsAre(2, 14, 3)) << c.type;
    auto pair = t.encode_pair("hello", "world", true);
    ASSERT_TRUE(pair.has_value());
    EXPECT_THAT(pair->ids, ElementsAreArray(c.pair_ids)) << c.type;
    EXPECT_THAT(pair->type_ids, ElementsAreArray(c.pair_types)) << c.type;
  }
}

// A case without a second text goes through encode, one with it through encode_pair. The expected
// ids include the special tokens, as these count towards max_length.
struct TruncCase {
  const char* name;
  std::size_t max_length;
  std::string first;
  std::optional<std::string> second;
  Ids ids;
};

class TruncationCases : public ::testing::TestWithParam<TruncCase> {};

TEST_P(TruncationCases, KeepsTheStartAndTakesFromTheLongerTextFirst) {
  const auto& c = GetParam();
  auto t = load(kWordPiece);
  ASSERT_TRUE(t.set_truncation(c.max_length).has_value());
  auto e = c.second ? t.encode_pair(c.first, *c.second, true) : t.encode(c.first, true);
  ASSERT_TRUE(e.has_value());
  EXPECT_THAT(e->ids, ElementsAreArray(c.ids));
  EXPECT_LE(e->ids.size(), c.max_length);
}

// A single text spends 2 places on special tokens and a pair 3. With a limit of 7, "hello" and a
// six-word passage share 4 places: the passage is cut to 3 words and "hello" stays whole. With a
// limit of 8, two four-word texts share 5 places, and the odd one goes to the first text, giving 3
// and 2.
INSTANTIATE_TEST_SUITE_P(
    Tokenizer, TruncationCases,
    ::testing::Values(TruncCase{"single_cut_at_the_end", 5, "the quick brown fox", std::nullopt, {2, 5, 6, 7, 3}},
                      TruncCase{"single_fits", 6, "the quick brown fox", std::nullopt, {2, 5, 6, 7, 8, 3}},
                      TruncCase{"query_survives_long_passage", 7, "hello", "the quick brown fox the quick",
                                {2, 14, 3, 5, 6, 7, 3}},
                      TruncCase{"long_query_short_passage", 7, "the quick brown fox", "hello",
                                {2, 5, 6, 7, 3, 14, 3}},
                      TruncCase{"both_long_split_evenly", 8, "the quick brown fox", "the quick brown fox",
                                {2, 5, 6, 7, 3, 5, 6, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

// A limit of 3 is used up by the pair template's own [CLS], [SEP] and [SEP]. It is refused when
// set, even though a single text would still have one place left.
TEST(Tokenizer, RefusesATruncationWithoutRoomForText) {
  auto t = load(kWordPiece);
  auto r = t.set_truncation(3);
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().message, HasSubstr("special tokens"));
}

TEST(Tokenizer, BatchKeepsOrderAndPadsToTheLongest) {
  auto t = load(marl_testing::wordpiece_tokenizer_json(true));
  ASSERT_TRUE(t.has_padding());
  // The id differs from the default of 0 in Padding, so it must have been read from the JSON.
  EXPECT_EQ(t.padding()->pad_id, 7);
  std::vector<std::string> texts;
  // Neighbouring texts encode to different lengths, 3 and 6 ids, so a result that lands in the
  // wrong slot of the batch shows up at once.
  for (int i = 0; i < 40; ++i) texts.push_back(i % 2 == 0 ? "hello" : "the quick brown fox");
  auto batch = t.encode_batch(texts, true);
  ASSERT_TRUE(batch.has_value());
  ASSERT_EQ(batch->size(), 40U);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i % 2 == 0) {
      EXPECT_THAT((*batch)[i].ids, ElementsAre(2, 14, 3, 7, 7, 7));
      // The ids alone don't tell padding apart in this vocabulary: 7 is also the id of "brown" in
      // the longer text. Only the mask marks the last three places as filler.
      EXPECT_THAT((*batch)[i].attention_mask, ElementsAre(1, 1, 1, 0, 0, 0));
    } else {
      EXPECT_THAT((*batch)[i].ids, ElementsAre(2, 5, 6, 7, 8, 3));
    }
  }
}

// Each definition must fail while loading, before any text is encoded, with a message naming the
// cause. The normalizer, pre-tokenizer and split cases carry an [UNK] entry so that their model
// part is acceptable. The WordPiece case without it shows that [UNK] is required even when the
// JSON names no unknown token. In the BPE case the merge "a b" refers to "b", which has no id.
TEST(Tokenizer, RefusesWhatItDoesNotUnderstand) {
  struct Bad {
    std::string json;
    std::string message;
  };
  const std::vector<Bad> cases = {
      {"not json", "not a JSON object"},
      {R"({"model":{"type":"WordLevel","vocab":{}}})", "Unsupported tokenizer model type WordLevel"},
      {R"({"normalizer":{"type":"Magic"},"model":{"type":"WordPiece","vocab":{"[UNK]":0}}})",
       "Unsupported normalizer type Magic"},
      {R"({"pre_tokenizer":{"type":"CharDelimiterSplit"},"model":{"type":"WordPiece","vocab":{"[UNK]":0}}})",
       "Unsupported pre-tokenizer type CharDelimiterSplit"},
      {R"({"model":{"type":"WordPiece","vocab":{"a":0}}})", "unknown token [UNK] is not in the vocabulary"},
      {R"({"model":{"type":"BPE","vocab":{"a":0},"merges":["a b"]}})", "outside the vocabulary"},
      {R"({"pre_tokenizer":{"type":"Split","pattern":{"Regex":"(("},"behavior":"Isolated"},)"
       R"("model":{"type":"WordPiece","vocab":{"[UNK]":0}}})",
       "Invalid split pattern"},
  };
  for (const auto& c : cases) {
    auto t = Tokenizer::from_json(c.json);
    // Stops at the first definition that is accepted, since error() may only be read when there is
    // no value.
    ASSERT_FALSE(t.has_value()) << c.json;
    EXPECT_THAT(t.error().message, HasSubstr(c.message)) << c.json;
  }
}

TEST(Tokenizer, ReadsAFileAndNamesItWhenItCannot) {
  marl_testing::TempDir dir;
  const auto path = dir.path() / "tokenizer.json";
  marl_testing::write_text_file(path, kWordPiece);
  auto t = Tokenizer::from_file(path);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->token_to_id("hello"), 14);
  EXPECT_EQ(t->token_to_id("[MASK]"), 4);
  auto missing = Tokenizer::from_file(dir.path() / "absent.json");
  ASSERT_FALSE(missing.has_value());
  // The error has to carry the file name, so that a caller can tell which path failed.
  EXPECT_THAT(missing.error().message, HasSubstr("absent.json"));
}

}  // namespace
}  // namespace marl_core::embed

namespace marl_core::embed {
namespace {

// Replaces the split pattern with ByteLevel's own and turns the prefix space on. The added token
// cuts the text in two, and both halves must start with a blank to become "Ġworld" (19). Without
// the blank, "world" would only merge "o r" and give 7, 16, 5, 9.
TEST(Tokenizer, ByteLevelPrefixSpaceGoesBeforeEachStretchOfText) {
  auto j = nlohmann::json::parse(kBpeJson);
  j["pre_tokenizer"] = {{"type", "ByteLevel"}, {"add_prefix_space", true}, {"use_regex", true}};
  auto t = load(j.dump());
  // " world" and, after the added token, " world" again.
  auto e = t.encode("world[MASK]world", false);
  ASSERT_TRUE(e.has_value());
  EXPECT_THAT(e->ids, ElementsAre(19, 2, 19));
}

}  // namespace
}  // namespace marl_core::embed
