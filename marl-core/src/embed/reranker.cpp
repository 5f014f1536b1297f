/*
 * Loads a cross-encoder from a model folder and gives each passage one score against a query.
 * Loading builds the session, the tokenizer and, where its files exist, a scoring head. Scoring
 * encodes the query with every passage, runs the pairs in groups and writes each result back to
 * its passage's place. Without a head the first output value of a row is the score; with one, the
 * first token's hidden vector goes through the head.
 */
#include "embed/reranker.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "embed/embedder.h"
#include "embed/safetensors.h"

namespace marl_core::embed {
namespace {

// The two factors of the well-known tanh approximation of GELU, the first being sqrt(2/pi). A head
// trained with this form needs the same one here to reproduce its scores.
constexpr float kGeluA = 0.7978846F;
constexpr float kGeluB = 0.044715F;
// Added to the variance before the square root, so that a vector of equal values, with variance 0,
// does not divide by zero.
constexpr float kNormEpsilon = 1e-5F;

}  // namespace

// Runs dense, GELU, layer normalisation and a final dot product in one go. It indexes without
// checks: x must hold at least hidden values, the weight vectors must have the sizes
// load_reranker_head enforces, and hidden must not be 0, since the mean divides by it.
float RerankerHead::score(std::span<const float> x) const {
  const std::size_t h = hidden;
  std::vector<float> g(h);
  for (std::size_t m = 0; m < h; ++m) {
    float y = 0;
    const float* row = dense_weight.data() + m * h;
    for (std::size_t k = 0; k < h; ++k) y += row[k] * x[k];
    g[m] = 0.5F * y * (1.0F + std::tanh(kGeluA * (y + kGeluB * y * y * y)));
  }
  float mean = 0;
  for (float v : g) mean += v;
  mean /= static_cast<float>(h);
  // The variance divides by h, not h - 1. For g = {1, 3} the mean is 2 and the variance 1, so the
  // values become about -1 and 1 before the learned weight and bias apply.
  float var = 0;
  for (float v : g) var += (v - mean) * (v - mean);
  var /= static_cast<float>(h);
  const float s = 1.0F / std::sqrt(var + kNormEpsilon);
  float score = out_bias;
  for (std::size_t m = 0; m < h; ++m) {
    const float n = (g[m] - mean) * s * norm_weight[m] + norm_bias[m];
    score += n * out_weight[m];
  }
  return score;
}

namespace {

// Reads the three head files of `model_dir`; none when the dense file is not
// a file.
std::expected<std::optional<RerankerHead>, std::string> load_reranker_head(const std::filesystem::path& model_dir) {
  const auto dense_path = model_dir / "reranker_head_dense.safetensors";
  std::error_code ec;
  // A missing dense file is a valid state and means that the session's output is already the
  // score. Once that file exists, a missing norm or out file is an error.
  if (!std::filesystem::is_regular_file(dense_path, ec) || ec) return std::optional<RerankerHead>();

  auto dense = read_safetensors_f32(dense_path);
  if (!dense) return std::unexpected(dense.error().message);
  auto norm = read_safetensors_f32(model_dir / "reranker_head_norm.safetensors");
  if (!norm) return std::unexpected(norm.error().message);
  auto out = read_safetensors_f32(model_dir / "reranker_head_out.safetensors");
  if (!out) return std::unexpected(out.error().message);

  // Moves the values out of the map, which spares a copy of the H x H matrix; each tensor is taken
  // only once.
  auto take = [](TensorMap& map, const char* name) -> std::optional<std::vector<float>> {
    auto it = map.find(name);
    if (it == map.end()) return std::nullopt;
    return std::move(it->second);
  };
  auto dense_w = take(*dense, "linear.weight");
  if (!dense_w) return std::unexpected(std::string("missing dense linear.weight"));
  auto norm_w = take(*norm, "norm.weight");
  if (!norm_w) return std::unexpected(std::string("missing norm.weight"));
  auto norm_b = take(*norm, "norm.bias");
  if (!norm_b) return std::unexpected(std::string("missing norm.bias"));
  auto out_w = take(*out, "linear.weight");
  if (!out_w) return std::unexpected(std::string("missing out linear.weight"));
  auto out_b = take(*out, "linear.bias");
  if (!out_b) return std::unexpected(std::string("missing out linear.bias"));

  const std::size_t h = norm_w->size();
  // The reader does not look at shapes, so the value counts are the check here. H comes from the
  // norm weight: with H = 384 the dense tensor must hold 147456 values.
  if (h < 1 || norm_b->size() != h || out_w->size() != h || dense_w->size() != h * h || out_b->size() != 1) {
    return std::unexpected(std::string("reranker head tensor shape mismatch"));
  }
  RerankerHead head;
  head.hidden = h;
  head.dense_weight = std::move(*dense_w);
  head.norm_weight = std::move(*norm_w);
  head.norm_bias = std::move(*norm_b);
  head.out_weight = std::move(*out_w);
  head.out_bias = (*out_b)[0];
  return std::optional<RerankerHead>(std::move(head));
}

}  // namespace

std::expected<Reranker, std::string> load_reranker(const std::filesystem::path& model_dir, int intra_op_threads,
                                                   std::size_t max_pair_tokens) {
  runtime::ensure_onnx_runtime_initialised();
  runtime::SessionSettings settings;
  settings.intra_op_threads = intra_op_threads;
  settings.inter_op_threads = 1;
  settings.memory_pattern = false;
  auto session = runtime::OrtSessionHandle::create_from_file(model_dir / "reranker.onnx", settings);
  if (!session) return std::unexpected(session.error().message);
  // Read while the session is still in place, as it is moved into the result below. The flag tells
  // run_batch whether the model declares this input.
  const auto& in = session->input_names();
  const bool type_ids = std::find(in.begin(), in.end(), "token_type_ids") != in.end();

  auto tokenizer = Tokenizer::from_file(model_dir / "reranker_tokenizer.json");
  if (!tokenizer) return std::unexpected(tokenizer.error().message);
  if (auto r = tokenizer->set_truncation(max_pair_tokens); !r) return std::unexpected(r.error().message);
  // A padding set by the tokenizer file is kept; the default only fills a gap. rerank_passages
  // takes its pad id from here.
  if (!tokenizer->has_padding()) tokenizer->set_padding(Padding{});

  auto head = load_reranker_head(model_dir);
  if (!head) return std::unexpected(head.error());
  return Reranker{std::move(*tokenizer), std::move(*session), model_dir, std::move(*head), type_ids};
}

std::expected<std::vector<float>, std::string> rerank_passages(Reranker& reranker, const std::string& query,
                                                               std::span<const std::string> passages) {
  std::vector<float> scores(passages.size(), 0.0F);
  if (passages.empty()) return scores;

  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(passages.size());
  for (const auto& p : passages) pairs.emplace_back(query, p);
  auto encodings = reranker.tokenizer.encode_pair_batch(pairs, true);
  if (!encodings) return std::unexpected(encodings.error().message);
  std::vector<std::vector<std::int64_t>> ids, types;
  for (const auto& e : *encodings) {
    // The tokenizer has padded all pairs to the longest of the call and marked the filling with 0
    // in the mask, so the mask goes along with the ids.
    ids.push_back(detail::kept_ids(e.ids, e.attention_mask));
    types.push_back(detail::kept_ids(e.type_ids, e.attention_mask));
  }
  const std::int64_t pad_id = reranker.tokenizer.padding() ? reranker.tokenizer.padding()->pad_id : 0;
  const auto& names = reranker.session.output_names();
  if (names.empty()) return std::unexpected(std::string("reranker model declares no output"));

  for (const auto& group : detail::length_batches(ids)) {
    auto batch = detail::make_batch(ids, &types, group, pad_id);
    auto outputs = detail::run_batch(reranker.session, batch, reranker.has_token_type_ids, names.front());
    if (!outputs) return std::unexpected(outputs.error());
    const auto& tensor = (*outputs)[0];
    auto dims = tensor.shape();
    if (!dims) return std::unexpected(dims.error().message);
    auto data = tensor.floats();
    if (!data) return std::unexpected(data.error().message);
    const std::size_t b = group.size();
    const std::size_t w = data->size();
    if (!reranker.head) {
      if (w < b) return std::unexpected(fmt::format("unexpected reranker output shape {}", detail::shape_text(*dims)));
      // A row may hold more than one value and its first is taken. For 4 passages and 8 values,
      // row is 2 and indexes 0, 2, 4 and 6 are read. group[r] leads back to the passage's own
      // position.
      const std::size_t row = w / b;
      for (std::size_t r = 0; r < b; ++r) scores[group[r]] = (*data)[r * row];
      continue;
    }
    const auto& head = *reranker.head;
    // The head needs [batch, tokens, H]. The value count is checked as well, because the subspans
    // below are cut without a check of their own.
    const bool shape_ok = dims->size() == 3 && (*dims)[1] >= 1 && (*dims)[2] == static_cast<std::int64_t>(head.hidden);
    const std::size_t t = shape_ok ? static_cast<std::size_t>((*dims)[1]) : 0;
    if (!shape_ok || w < b * t * head.hidden) {
      return std::unexpected(fmt::format("unexpected reranker hidden shape {}", detail::shape_text(*dims)));
    }
    for (std::size_t r = 0; r < b; ++r) {
      // Row r starts after r blocks of t x H values, and its first H values belong to the first
      // token. With t = 5 and H = 4, row 1 starts at 20.
      scores[group[r]] = head.score(data->subspan(r * t * head.hidden, head.hidden));
    }
  }
  return scores;
}

}  // namespace marl_core::embed
