/*
 * Makes the model and tokenizer files that embedder, reranker and layout tests load. The models
 * come from Python scripts in the source tree, run through the shell, while the tokenizer JSON is
 * put together here from one fixed template around a vocabulary. write_meaning_test_profile
 * combines both, so the token ids the tokenizer gives and the ids named to the model script must
 * agree. The writers report failure through fatal gtest assertions, which return from the writer
 * alone: a caller runs on unless it checks for the failure itself.
 */
#include "testing/embed_models.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace marl_testing {

void write_embed_test_model(std::string_view kind, const std::filesystem::path& path, int dim,
                            const std::vector<std::string>& options) {
  // Single quotes keep spaces and shell characters in an argument intact, so no argument may hold
  // a single quote itself.
  std::string command = "/usr/bin/python3 '" MARL_SOURCE_DIR "/testing/embed_test_models.py' '" +
                        std::string(kind) + "' '" + path.string() + "' " + std::to_string(dim);
  for (const auto& o : options) command += " '" + o + "'";
  // The result is a wait status rather than an exit code: on Linux a script that exits with 1
  // shows up as 256. Zero means that the script ran and succeeded.
  const int rc = std::system(command.c_str());
  ASSERT_EQ(rc, 0) << command;
}

// Row 0 is all zeros. For other non-negative cells the remainder lies in 0 to 96, so values stay
// within -1 and 1: cell (5, 0) gives 155 % 97 = 58, then 10 / 48, about 0.208.
float embed_test_table(std::int64_t v, std::int64_t d) {
  if (v == 0) return 0.0F;
  return static_cast<float>(static_cast<double>((v * 31 + d * 17) % 97 - 48) / 48.0);
}

namespace {

// The tokenizer of wordpiece_tokenizer_json with the vocabulary `vocab` (a
// JSON object of token to id).
std::string tokenizer_json(const std::string& vocab, bool with_padding) {
  // The pad id is 7, an ordinary word of the fixed vocabulary and not [PAD], so a padded position
  // can't be told from a real word by its id.
  std::string padding = with_padding
                            ? R"({"strategy":"BatchLongest","direction":"Right","pad_to_multiple_of":null,)"
                              R"("pad_id":7,"pad_type_id":0,"pad_token":"brown"})"
                            : "null";
  // Ids 0 to 4 are written into the added tokens and the template below, so each `vocab` has to
  // map the five special tokens to the same ids.
  return R"({
  "version": "1.0",
  "truncation": null,
  "padding": )" +
         padding + R"(,
  "added_tokens": [
    {"id":0,"content":"[PAD]","single_word":false,"lstrip":false,"rstrip":false,"normalized":false,"special":true},
    {"id":1,"content":"[UNK]","single_word":false,"lstrip":false,"rstrip":false,"normalized":false,"special":true},
    {"id":2,"content":"[CLS]","single_word":false,"lstrip":false,"rstrip":false,"normalized":false,"special":true},
    {"id":3,"content":"[SEP]","single_word":false,"lstrip":false,"rstrip":false,"normalized":false,"special":true},
    {"id":4,"content":"[MASK]","single_word":false,"lstrip":false,"rstrip":false,"normalized":false,"special":true}
  ],
  "normalizer": {"type":"BertNormalizer","clean_text":true,"handle_chinese_chars":true,"strip_accents":null,"lowercase":true},
  "pre_tokenizer": {"type":"BertPreTokenizer"},
  "post_processor": {
    "type":"TemplateProcessing",
    "single":[{"SpecialToken":{"id":"[CLS]","type_id":0}},{"Sequence":{"id":"A","type_id":0}},{"SpecialToken":{"id":"[SEP]","type_id":0}}],
    "pair":[{"SpecialToken":{"id":"[CLS]","type_id":0}},{"Sequence":{"id":"A","type_id":0}},{"SpecialToken":{"id":"[SEP]","type_id":0}},
            {"Sequence":{"id":"B","type_id":1}},{"SpecialToken":{"id":"[SEP]","type_id":1}}],
    "special_tokens":{"[CLS]":{"id":"[CLS]","ids":[2],"tokens":["[CLS]"]},"[SEP]":{"id":"[SEP]","ids":[3],"tokens":["[SEP]"]}}
  },
  "decoder": {"type":"WordPiece","prefix":"##","cleanup":true},
  "model": {
    "type":"WordPiece","unk_token":"[UNK]","continuing_subword_prefix":"##","max_input_chars_per_word":100,
    "vocab":)" +
         vocab + R"(
  }
})";
}

}  // namespace

// Pieces starting with ## continue a word: "unaffable" becomes 9, 10, 11. A word that can't be
// built from the entries becomes [UNK], id 1.
std::string wordpiece_tokenizer_json(bool with_padding) {
  return tokenizer_json(
      R"({"[PAD]":0,"[UNK]":1,"[CLS]":2,"[SEP]":3,"[MASK]":4,"the":5,"quick":6,"brown":7,"fox":8,"un":9,
             "##aff":10,"##able":11,",":12,".":13,"hello":14,"world":15,"##s":16,"a":17,"cafe":18,"中":19,"文":20,
             "represent":21,"this":22,"sentence":23,"for":24,"searching":25,"relevant":26,"passages":27,":":28})",
      with_padding);
}

// A word's place in `words` decides its id: the first gets 5, the second 6. Words go into the JSON
// unescaped, so they must hold no quote or backslash.
std::string wordpiece_tokenizer_json(const std::vector<std::string>& words) {
  std::string vocab = R"({"[PAD]":0,"[UNK]":1,"[CLS]":2,"[SEP]":3,"[MASK]":4)";
  for (std::size_t i = 0; i < words.size(); ++i) {
    vocab += ",\"" + words[i] + "\":" + std::to_string(i + 5);
  }
  return tokenizer_json(vocab + "}", false);
}

// Replaces an existing file; the folder must already exist.
void write_text_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  ASSERT_TRUE(out.good()) << path;
}

void write_meaning_test_profile(const std::filesystem::path& dir,
                                const std::vector<std::string>& words) {
  std::filesystem::create_directories(dir);
  // These groups are token ids: words 0 to 2 get 5, 6 and 7 from the tokenizer written next, words
  // 3 and 4 get 8 and 9. Another first id there, or another order of `words`, changes which words
  // share a meaning.
  write_embed_test_model("sentence", dir / "model.onnx", 384, {"groups=5,6,7/8,9"});
  write_text_file(dir / "tokenizer.json", wordpiece_tokenizer_json(words));
  write_embed_test_model("scores", dir / "reranker.onnx", 1, {"type_ids"});
  write_text_file(dir / "reranker_tokenizer.json", wordpiece_tokenizer_json(words));
}

}  // namespace marl_testing

namespace marl_testing {

void write_layout_test_model(const std::filesystem::path& path) {
  const std::string command =
      "/usr/bin/python3 '" MARL_SOURCE_DIR "/testing/layout_test_model.py' '" + path.string() + "'";
  // As above, any status but zero fails the test, and the message shows the command to run by
  // hand.
  const int rc = std::system(command.c_str());
  ASSERT_EQ(rc, 0) << command;
}

}  // namespace marl_testing
