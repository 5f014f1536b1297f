/*
 * Checks the embedder and the reranker against small generated models whose output can be worked
 * out from a table of known values. Helpers write a model folder into a temporary directory, and
 * others compute the expected vector or score on their own from the token ids. The tests then load
 * the folder, run texts through it and compare within a small tolerance. Tests on the fixture need
 * ONNX Runtime and are skipped without it; the batching test is plain arithmetic and runs
 * regardless.
 */
#include "embed/embedder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "embed/reranker.h"
#include "paths/path_key.h"
#include "testing/embed_models.h"
#include "testing/ocr_resources.h"
#include "testing/temp_dir.h"

namespace marl_core::embed {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Gives each test its own temporary directory and skips the test when the resource folder cannot
// be found.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    marl_testing::use_ocr_resources();
    if (marl_testing::ocr_resource_dir().empty()) GTEST_SKIP() << "no ONNX Runtime in the resource folder";
  }
  marl_testing::TempDir dir_;
};

// The tokenizer without its template, so that the first token is the
// text's own first word.
std::string plain_tokenizer_json() {
  // With the template in place the first token would be [CLS] for each text, and a test could not
  // tell which word's row was read.
  auto j = nlohmann::json::parse(marl_testing::wordpiece_tokenizer_json());
  j["post_processor"] = nullptr;
  return j.dump();
}

// Repeats the embedder's last step in double precision: cut to 384 values first, then divide by
// the length of what is left. The same floor of 1e-12 leaves a zero vector at zero.
std::vector<float> normalized_prefix(std::vector<double> v) {
  v.resize(kEmbeddingDims);
  double n = 0;
  for (double x : v) n += x * x;
  n = std::max(std::sqrt(n), 1e-12);
  std::vector<float> out;
  for (double x : v) out.push_back(static_cast<float>(x / n));
  return out;
}

// What the "sentence" model gives for these ids: the sum of their rows.
std::vector<float> expected_sum(const std::vector<std::int64_t>& ids, int dim) {
  // Adds up the table rows of the given ids, so a padding token counted by mistake or a missing
  // token would show unless its row is zero.
  std::vector<double> v(static_cast<std::size_t>(dim), 0.0);
  for (auto id : ids) {
    for (int d = 0; d < dim; ++d) v[static_cast<std::size_t>(d)] += marl_testing::embed_test_table(id, d);
  }
  return normalized_prefix(v);
}

// The vector expected when just the first token's hidden state is used; the text's other tokens
// play no part.
std::vector<float> expected_first(std::int64_t id, int dim) {
  std::vector<double> v;
  for (int d = 0; d < dim; ++d) v.push_back(marl_testing::embed_test_table(id, d));
  return normalized_prefix(v);
}

// An ASSERT that fails here leaves this helper but not the calling test, which goes on to its next
// line. The size is compared first so that the loop stays within both vectors.
void expect_near(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], 1e-5) << what << " at " << i;
}

fs::path make_embedder_dir(const fs::path& root, std::string_view kind, int dim, const std::string& tokenizer,
                           std::vector<std::string> options = {}) {
  // The folder is named after kind and size, such as "hidden768", so a second call with the same
  // pair under one root writes over the first.
  const auto d = root / (std::string(kind) + std::to_string(dim));
  fs::create_directories(d);
  marl_testing::write_embed_test_model(kind, d / "model.onnx", dim, options);
  marl_testing::write_text_file(d / "tokenizer.json", tokenizer);
  return d;
}

// Covers no texts, one, exactly a full batch, one more than that, and several batches with a short
// last one. Beyond the sizes, each index must turn up exactly once and the lengths must not fall
// from one group to the next.
TEST(EmbedBatches, GroupByLengthInRunsOfSixteen) {
  struct Case {
    std::size_t texts;
    std::vector<std::size_t> runs;
  };
  const Case cases[] = {{0, {}}, {1, {1}}, {16, {16}}, {17, {16, 1}}, {40, {16, 16, 8}}};
  for (const auto& c : cases) {
    std::vector<std::vector<std::int64_t>> rows;
    // Lengths run through 1, 8, 4 and so on up to 11, out of order and with repeats in the longer
    // cases, so the sort has real work to do.
    for (std::size_t i = 0; i < c.texts; ++i) rows.emplace_back((i * 7) % 11 + 1, 1);
    const auto groups = detail::length_batches(rows);
    std::vector<std::size_t> sizes;
    std::vector<bool> seen(c.texts, false);
    // Set outside the loop over groups, so the order is checked across group borders too.
    std::size_t last_len = 0;
    for (const auto& g : groups) {
      sizes.push_back(g.size());
      for (auto i : g) {
        EXPECT_FALSE(seen[i]);
        seen[i] = true;
        EXPECT_GE(rows[i].size(), last_len);  // ascending token counts
        last_len = rows[i].size();
      }
    }
    EXPECT_EQ(sizes, c.runs) << c.texts;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(c.texts));
  }
  EXPECT_EQ(detail::shape_text(std::vector<std::int64_t>{16, 42, 256}), "[16, 42, 256]");
}

// Seventeen texts need a second batch, and their mixed lengths make the run order differ from the
// input order. The model also keeps its weights in a separate file and takes type ids, so those
// paths are exercised as well.
TEST_F(ModelTest, EmbedsSeventeenTextsInInputOrder) {
  const auto d = make_embedder_dir(dir_.path(), "sentence", 384, marl_testing::wordpiece_tokenizer_json(),
                                   {"type_ids", "external", "data=model_quantized.onnx_data"});
  ASSERT_TRUE(fs::exists(d / "model_quantized.onnx_data"));
  auto e = load_embedder(d, false, 2);
  ASSERT_TRUE(e.has_value()) << e.error();
  EXPECT_TRUE(e->has_sentence_embedding);
  EXPECT_TRUE(e->has_token_type_ids);
  EXPECT_EQ(e->model_dir, d);

  const std::vector<std::string> words = {"the", "quick", "brown", "fox", "hello", "world", "cafe"};
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < 17; ++i) {
    std::string t;
    // Text i has (i * 5) % 9 + 1 words: 1, 6, 2 and so on. The starting word shifts with i, which
    // helps to tell the texts apart.
    for (std::size_t k = 0; k <= (i * 5) % 9; ++k) t += words[(i + k) % words.size()] + " ";
    texts.push_back(t);
  }
  auto vectors = embed_texts(*e, texts, false);
  ASSERT_TRUE(vectors.has_value()) << vectors.error();
  ASSERT_EQ(vectors->size(), 17U);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Each text is encoded on its own here, so a vector stored at the wrong position or changed by
    // its batch neighbours does not match.
    auto enc = e->tokenizer.encode(texts[i], true);
    ASSERT_TRUE(enc.has_value());
    expect_near((*vectors)[i], expected_sum(enc->ids, 384), texts[i]);
  }
  // No texts is a success with an empty result, not an error.
  auto none = embed_texts(*e, {}, false);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

// Embeds one text as a query and as a passage. In the English profile the two must differ because
// of the prefix; in the multilingual one they must be identical.
TEST_F(ModelTest, QueriesCarryThePrefixOnlyForTheEnglishProfile) {
  const auto d = make_embedder_dir(dir_.path(), "sentence", 384, marl_testing::wordpiece_tokenizer_json());
  struct Case {
    bool multilingual;
    bool equal;
  };
  for (const auto& c : {Case{false, false}, Case{true, true}}) {
    auto e = load_embedder(d, c.multilingual, 1);
    ASSERT_TRUE(e.has_value()) << e.error();
    const std::vector<std::string> text = {"quick brown fox"};
    auto as_query = embed_texts(*e, text, true);
    auto as_passage = embed_texts(*e, text, false);
    ASSERT_TRUE(as_query && as_passage);
    EXPECT_EQ((*as_query)[0] == (*as_passage)[0], c.equal) << c.multilingual;
    // A difference alone would not show which prefix was added, so the query is also compared with
    // the sum for the exact prefixed text.
    if (!c.multilingual) {
      auto enc = e->tokenizer.encode(std::string(kQueryPrefix) + text[0], true);
      expect_near((*as_query)[0], expected_sum(enc->ids, 384), "query");
    }
  }
}

// Feeds models that give one vector per token, plus a pooled one of the wrong size. The tokenizer
// has no template here, so the expected row is that of the text's first word.
TEST_F(ModelTest, ReadsTheFirstTokenOfHiddenStates) {
  struct Case {
    const char* kind;
    int dim;
    std::string text;
    std::vector<float> want;  // empty: all zeros
    std::string error;
  };
  // "fox" has id 8 and "world" id 15. The 768-wide case checks the cut to 384 values, and the
  // [PAD] case that a zero vector comes back as zeros. With 256 values both layouts are refused:
  // [1, 2, 256] is one text of two tokens, [1, 256] one pooled vector.
  const Case cases[] = {
      {"hidden", 768, "fox hello", expected_first(8, 768), ""},
      {"plain", 384, "world fox", expected_first(15, 384), ""},
      {"hidden", 384, "[PAD] fox", std::vector<float>(384, 0.0F), ""},
      {"hidden", 256, "fox hello", {}, "unexpected embedding output shape [1, 2, 256]"},
      {"sentence", 256, "fox hello", {}, "unexpected embedding output shape [1, 256]"},
  };
  for (const auto& c : cases) {
    const auto d = make_embedder_dir(dir_.path(), c.kind, c.dim, plain_tokenizer_json());
    auto e = load_embedder(d, true, 1);
    ASSERT_TRUE(e.has_value()) << e.error();
    auto v = embed_texts(*e, std::vector<std::string>{c.text}, false);
    if (!c.error.empty()) {
      ASSERT_FALSE(v.has_value()) << c.kind << c.dim;
      EXPECT_EQ(v.error(), c.error);
      // A failed run leaves the embedder usable.
      EXPECT_FALSE(embed_texts(*e, {}, false).value().size());
      continue;
    }
    ASSERT_TRUE(v.has_value()) << v.error();
    expect_near((*v)[0], c.want, std::string(c.kind) + c.text);
  }
}

// The limit of 384 tokens includes [CLS] and the closing separator, which leaves 382 words. The
// long text has 401, so it must be cut to the same tokens as the text of 382 and lose its final
// "world".
TEST_F(ModelTest, KeepsTheFirstTokensOfALongText) {
  const auto d = make_embedder_dir(dir_.path(), "sentence", 384, marl_testing::wordpiece_tokenizer_json());
  auto e = load_embedder(d, false, 1);
  ASSERT_TRUE(e.has_value()) << e.error();
  std::string long_text, cut_text;
  for (int i = 0; i < 400; ++i) long_text += "hello ";
  long_text += "world";
  for (int i = 0; i < 382; ++i) cut_text += "hello ";
  auto v = embed_texts(*e, std::vector<std::string>{long_text, cut_text}, false);
  ASSERT_TRUE(v.has_value()) << v.error();
  EXPECT_EQ((*v)[0], (*v)[1]);
}

// The model is opened before the tokenizer, so the second folder needs a working model for the
// tokenizer's error to be reached. The first message is just required to exist; the second must
// name the file.
TEST_F(ModelTest, LoadFailuresPassTheMessageOn) {
  const auto no_model = dir_.path() / "empty";
  fs::create_directories(no_model);
  auto e = load_embedder(no_model, false, 1);
  ASSERT_FALSE(e.has_value());
  EXPECT_FALSE(e.error().empty());

  const auto no_tokenizer = dir_.path() / "no_tokenizer";
  fs::create_directories(no_tokenizer);
  marl_testing::write_embed_test_model("sentence", no_tokenizer / "model.onnx", 384);
  auto t = load_embedder(no_tokenizer, false, 1);
  ASSERT_FALSE(t.has_value());
  EXPECT_THAT(t.error(), HasSubstr("tokenizer.json"));
}

// ------------------------------------------------------------ Reranker ---

std::string le64(std::uint64_t v) {
  std::string out(8, '\0');
  // Lowest byte first: 258 becomes the bytes 2, 1 and six zeros.
  for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// Writes the safetensors layout by hand: the header's length in 8 bytes, the JSON header, then the
// raw floats. Offsets count from the start of the float data, so two tensors of 4 floats get [0,
// 16] and [16, 32]. Each shape is a plain element count, for the dense matrix too.
void write_head_file(const fs::path& path, const std::map<std::string, std::vector<float>>& tensors) {
  nlohmann::json header = nlohmann::json::object();
  std::string data;
  for (const auto& [name, values] : tensors) {
    const auto start = data.size();
    for (float f : values) {
      char b[4];
      std::memcpy(b, &f, 4);
      data.append(b, 4);
    }
    header[name] = {{"dtype", "F32"}, {"shape", {values.size()}}, {"data_offsets", {start, data.size()}}};
  }
  const auto h = header.dump();
  marl_testing::write_text_file(path, le64(h.size()) + h + data);
}

// The weights of a scoring head of width `h`. `dense` holds h * h values row by row, one row for
// each output; the norm and output weights have `h` values each, and the output bias is a single
// number.
struct Head {
  std::size_t h;
  std::vector<float> dense, norm_w, norm_b, out_w;
  float out_b;
};

// The weights change with their index, so mixed-up positions alter the score. For h = 4, `norm_w`
// is 1.0, 1.1, 1.2, 1.3 and `out_w` is 0.5, 0.3, 0.1, -0.1. The dense values lie between -0.02 and
// 0.02 and are not symmetric, so a transposed matrix would be noticed.
Head sample_head(std::size_t h) {
  Head head{h, {}, {}, {}, {}, 0.25F};
  for (std::size_t m = 0; m < h; ++m) {
    for (std::size_t k = 0; k < h; ++k) head.dense.push_back(static_cast<float>((m + 2 * k) % 5) * 0.01F - 0.02F);
    head.norm_w.push_back(1.0F + 0.1F * static_cast<float>(m));
    head.norm_b.push_back(0.05F * static_cast<float>(m));
    head.out_w.push_back(0.5F - 0.2F * static_cast<float>(m));
  }
  return head;
}

// Writes all three head files and replaces those already there, which lets a test repair a folder
// it has damaged.
void write_head(const fs::path& dir, const Head& head) {
  write_head_file(dir / "reranker_head_dense.safetensors", {{"linear.weight", head.dense}});
  write_head_file(dir / "reranker_head_norm.safetensors", {{"norm.weight", head.norm_w}, {"norm.bias", head.norm_b}});
  write_head_file(dir / "reranker_head_out.safetensors",
                  {{"linear.weight", head.out_w}, {"linear.bias", {head.out_b}}});
}

// The head's arithmetic, written out in double precision.
double reference_score(const Head& head, const std::vector<double>& x) {
  // The steps are a dense layer without bias, GELU, layer normalization with its own weight and
  // bias, and a final weighted sum plus bias.
  const std::size_t h = head.h;
  std::vector<double> g(h);
  for (std::size_t m = 0; m < h; ++m) {
    double y = 0;
    for (std::size_t k = 0; k < h; ++k) y += head.dense[m * h + k] * x[k];
    // The tanh approximation of GELU; the exact form based on erf would give slightly different
    // scores.
    g[m] = 0.5 * y * (1 + std::tanh(std::sqrt(2.0 / M_PI) * (y + 0.044715 * y * y * y)));
  }
  double mean = 0, var = 0;
  for (double v : g) mean += v;
  mean /= static_cast<double>(h);
  for (double v : g) var += (v - mean) * (v - mean);
  // Divides by h and not h - 1, as layer normalization does.
  var /= static_cast<double>(h);
  double score = head.out_b;
  for (std::size_t m = 0; m < h; ++m) {
    score += ((g[m] - mean) / std::sqrt(var + 1e-5) * head.norm_w[m] + head.norm_b[m]) * head.out_w[m];
  }
  return score;
}

// Like make_embedder_dir but with the reranker's file names, and with a folder name chosen by the
// caller. Models take type ids unless other options are given. No head files are written here.
fs::path make_reranker_dir(const fs::path& root, std::string name, std::string_view kind, int dim,
                           std::vector<std::string> options = {"type_ids"}) {
  const auto d = root / name;
  fs::create_directories(d);
  marl_testing::write_embed_test_model(kind, d / "reranker.onnx", dim, options);
  marl_testing::write_text_file(d / "reranker_tokenizer.json", marl_testing::wordpiece_tokenizer_json());
  return d;
}

// Forty passages are more than two batches of 16 and vary in length, so the scores have to be put
// back in passage order. With no head files in the folder, the score is read from the model
// itself.
TEST_F(ModelTest, RanksFortyPassagesInPassageOrderWithoutAHead) {
  const auto d = make_reranker_dir(dir_.path(), "plain", "scores", 2);
  auto r = load_reranker(d, 1, 384);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_FALSE(r->head.has_value());
  EXPECT_TRUE(r->has_token_type_ids);
  const std::string query = "quick fox";
  std::vector<std::string> passages;
  const std::vector<std::string> words = {"the", "brown", "hello", "world", "cafe", "a"};
  for (std::size_t i = 0; i < 40; ++i) {
    std::string p;
    for (std::size_t k = 0; k <= i % 7; ++k) p += words[(i * 3 + k) % words.size()] + " ";
    passages.push_back(p);
  }
  auto scores = rerank_passages(*r, query, passages);
  ASSERT_TRUE(scores.has_value()) << scores.error();
  ASSERT_EQ(scores->size(), 40U);
  for (std::size_t i = 0; i < passages.size(); ++i) {
    auto enc = r->tokenizer.encode_pair(query, passages[i], true);
    double want = 0;
    for (std::size_t k = 0; k < enc->ids.size(); ++k) {
      // Each token of type 1 adds 1000 on top of its table value, so type ids that are lost or
      // shifted put the score off by at least 1000.
      want += marl_testing::embed_test_table(enc->ids[k], 0) + 1000.0 * static_cast<double>(enc->type_ids[k]);
    }
    EXPECT_NEAR((*scores)[i], want, 1e-3) << passages[i];
  }
  auto none = rerank_passages(*r, query, {});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

// A pair limited to 16 tokens with a passage of 50 words. The query must survive whole, so the ids
// start with [CLS], "quick", "fox" and a separator, and the passage alone pays for the cut.
TEST_F(ModelTest, TruncatesPairsFromTheLongerSide) {
  const auto d = make_reranker_dir(dir_.path(), "plain", "scores", 2);
  auto r = load_reranker(d, 1, 16);
  ASSERT_TRUE(r.has_value()) << r.error();
  std::string passage;
  for (int i = 0; i < 50; ++i) passage += "world ";
  auto enc = r->tokenizer.encode_pair("quick fox", passage, true);
  ASSERT_TRUE(enc.has_value());
  EXPECT_EQ(enc->ids.size(), 16U);
  EXPECT_THAT(std::vector<std::int64_t>(enc->ids.begin(), enc->ids.begin() + 4), ElementsAre(2, 6, 8, 3));
}

// Runs the model's first hidden state through a head of width 4 and of width 1 and compares the
// score with one computed separately. The width must also be found from the files, as no call
// passes it in.
TEST_F(ModelTest, AppliesTheScoringHeadToTheFirstToken) {
  for (std::size_t h : {std::size_t{4}, std::size_t{1}}) {
    const auto d = make_reranker_dir(dir_.path(), "head" + std::to_string(h), "hidden", static_cast<int>(h));
    const Head head = sample_head(h);
    write_head(d, head);
    auto r = load_reranker(d, 1, 256);
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_TRUE(r->head.has_value());
    EXPECT_EQ(r->head->hidden, h);
    const std::vector<std::string> passages = {"hello world", "the", "brown fox cafe"};
    auto scores = rerank_passages(*r, "quick", passages);
    ASSERT_TRUE(scores.has_value()) << scores.error();
    for (std::size_t i = 0; i < passages.size(); ++i) {
      // The first token is [CLS] (id 2) with type id 0.
      std::vector<double> x;
      for (std::size_t k = 0; k < h; ++k) x.push_back(marl_testing::embed_test_table(2, static_cast<std::int64_t>(k)));
      // With one value the mean equals the value, so the normalized result is 0 and just the
      // biases count: 0.25 + 0 * 0.5 = 0.25.
      const double want = h == 1 ? head.out_b + head.norm_b[0] * head.out_w[0] : reference_score(head, x);
      EXPECT_NEAR((*scores)[i], want, 1e-4) << h;
    }
  }
}

// The output's last size, 4, fits the head, but [2, 4] has no token dimension to take the first
// token from. The mismatch comes out when passages are scored, not at load.
TEST_F(ModelTest, HeadWithATwoDimensionalOutputFails) {
  const auto d = make_reranker_dir(dir_.path(), "mismatch", "scores", 4);
  write_head(d, sample_head(4));
  auto r = load_reranker(d, 1, 256);
  ASSERT_TRUE(r.has_value()) << r.error();
  auto scores = rerank_passages(*r, "quick", std::vector<std::string>{"hello", "world"});
  ASSERT_FALSE(scores.has_value());
  EXPECT_EQ(scores.error(), "unexpected reranker hidden shape [2, 4]");
}

// Damages one head file at a time and expects the load to fail with the exact message for that
// fault.
TEST_F(ModelTest, HeadFilesAreCheckedAtLoad) {
  const auto d = make_reranker_dir(dir_.path(), "checks", "hidden", 4);
  const Head good = sample_head(4);
  struct Case {
    const char* name;
    // Changes the folder after a good set of head files has been written; it should touch a single
    // file so that the message can be traced to it.
    std::function<void(const fs::path&)> spoil;
    std::string message;  // "{norm}" stands for the norm file's path
  };
  const Case cases[] = {
      {"norm_file_missing", [](const fs::path& p) { fs::remove(p / "reranker_head_norm.safetensors"); },
       "{norm}: No such file or directory"},
      {"dense_weight_missing",
       [](const fs::path& p) { write_head_file(p / "reranker_head_dense.safetensors", {{"other", {1}}}); },
       "missing dense linear.weight"},
      {"norm_weight_missing",
       [&](const fs::path& p) { write_head_file(p / "reranker_head_norm.safetensors", {{"norm.bias", good.norm_b}}); },
       "missing norm.weight"},
      {"norm_bias_missing",
       [&](const fs::path& p) {
         write_head_file(p / "reranker_head_norm.safetensors", {{"norm.weight", good.norm_w}});
       },
       "missing norm.bias"},
      {"out_weight_missing",
       [](const fs::path& p) { write_head_file(p / "reranker_head_out.safetensors", {{"linear.bias", {1}}}); },
       "missing out linear.weight"},
      {"out_bias_missing",
       [&](const fs::path& p) {
         write_head_file(p / "reranker_head_out.safetensors", {{"linear.weight", good.out_w}});
       },
       "missing out linear.bias"},
      {"norm_bias_short",
       [&](const fs::path& p) {
         // Three bias values against a width of 4.
         write_head_file(p / "reranker_head_norm.safetensors",
                         {{"norm.weight", good.norm_w}, {"norm.bias", {0.1F, 0.2F, 0.3F}}});
       },
       "reranker head tensor shape mismatch"},
      {"two_out_biases",
       [&](const fs::path& p) {
         // The output layer yields one score, so a second bias value does not fit.
         write_head_file(p / "reranker_head_out.safetensors", {{"linear.weight", good.out_w}, {"linear.bias", {1, 2}}});
       },
       "reranker head tensor shape mismatch"},
      {"dense_not_square",
       [](const fs::path& p) {
         // Twelve values cannot form a square matrix, whatever the width.
         write_head_file(p / "reranker_head_dense.safetensors", {{"linear.weight", std::vector<float>(12, 0.1F)}});
       },
       "reranker head tensor shape mismatch"},
  };
  for (const auto& c : cases) {
    // Undoes the previous case's damage, including a removed file, so the cases do not depend on
    // their order.
    write_head(d, good);
    c.spoil(d);
    auto r = load_reranker(d, 1, 256);
    ASSERT_FALSE(r.has_value()) << c.name;
    std::string want = c.message;
    if (auto at = want.find("{norm}"); at != std::string::npos) {
      want.replace(at, 6, paths::path_display_text(d / "reranker_head_norm.safetensors"));
    }
    EXPECT_EQ(r.error(), want) << c.name;
  }
  // Without the dense file there is no head at all.
  fs::remove(d / "reranker_head_dense.safetensors");
  // The norm and output files are still in the folder, so the dense file alone decides whether a
  // head is loaded.
  auto r = load_reranker(d, 1, 256);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_FALSE(r->head.has_value());
}

}  // namespace
}  // namespace marl_core::embed
