#pragma once

// Small generated transformer-shaped models for the embedder and reranker
// tests (testing/embed_test_models.py), and a tokenizer file they fit.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace marl_testing {

// Writes a model of `kind` ("hidden", "sentence", "plain", "scores") with
// `dim` output values per token to `path`; options as the script takes them
// ("type_ids", "external", "data=NAME"). Fails the calling test when Python
// cannot make it.
void write_embed_test_model(std::string_view kind, const std::filesystem::path& path, int dim,
                            const std::vector<std::string>& options = {});

// Cell (v, d) of the generated models' table.
float embed_test_table(std::int64_t v, std::int64_t d);

// A BERT-like WordPiece tokenizer.json (lower-casing, accents stripped,
// "[CLS] A [SEP]" and "[CLS] A [SEP] B [SEP]" with type ids 0 and 1).
// Vocabulary: [PAD]=0 [UNK]=1 [CLS]=2 [SEP]=3 [MASK]=4 the=5 quick=6
// brown=7 fox=8 un=9 ##aff=10 ##able=11 ,=12 .=13 hello=14 world=15 ##s=16
// a=17 cafe=18 中=19 文=20 represent=21 this=22 sentence=23 for=24
// searching=25 relevant=26 passages=27 :=28.
std::string wordpiece_tokenizer_json(bool with_padding = false);

// The same tokenizer with another vocabulary: [PAD]=0 [UNK]=1 [CLS]=2
// [SEP]=3 [MASK]=4, then `words` (lower-case ASCII) from id 5 on.
std::string wordpiece_tokenizer_json(const std::vector<std::string>& words);

void write_text_file(const std::filesystem::path& path, std::string_view text);

// A multilingual profile's folder `dir` (made when missing) that search by
// meaning can use: the embedder (384 values per text; of the five `words`,
// the first three share one meaning and the last two another), the reranker
// and a tokenizer of `words` for each.
void write_meaning_test_profile(const std::filesystem::path& dir,
                                const std::vector<std::string>& words);

}  // namespace marl_testing

namespace marl_testing {

// Writes the small layout model of testing/layout_test_model.py to `path`.
void write_layout_test_model(const std::filesystem::path& path);

}  // namespace marl_testing
