/*
 * Turns texts into unit-length vectors with an ONNX model. Loading opens the session and the
 * tokenizer and notes which optional input and output the model has; embedding relies on those
 * flags to choose what to feed and how to read the result. Texts are tokenized together, stripped
 * of padding, grouped by length, run group by group and written back to their input positions.
 * Errors travel as strings, and the first one ends the call without partial results.
 */
#include "embed/embedder.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace marl_core::embed {
namespace detail {

std::string shape_text(std::span<const std::int64_t> dims) { return fmt::format("[{}]", fmt::join(dims, ", ")); }

// Removes the tokenizer's own padding, since make_batch pads again to the width of each group. Ids
// {2, 8, 3, 0} with mask {1, 1, 1, 0} give {2, 8, 3}.
std::vector<std::int64_t> kept_ids(const std::vector<std::int64_t>& ids, const std::vector<std::int64_t>& mask) {
  std::vector<std::int64_t> out;
  const std::size_t n = std::min(ids.size(), mask.size());
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (mask[i] == 1) out.push_back(ids[i]);
  }
  return out;
}

// Sorts indices, not rows, so a caller can map each result back. Neighbours of similar length need
// little padding, and the stable sort keeps equal lengths in input order. 40 rows give groups of
// 16, 16 and 8; no rows give no groups.
std::vector<std::vector<std::size_t>> length_batches(const std::vector<std::vector<std::int64_t>>& rows) {
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return rows[a].size() < rows[b].size(); });
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t at = 0; at < order.size(); at += kModelBatch) {
    const std::size_t end = std::min(order.size(), at + kModelBatch);
    groups.emplace_back(order.begin() + static_cast<std::ptrdiff_t>(at),
                        order.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return groups;
}

// Lays the rows out one after another in flat arrays, padded on the right to the longest row of
// the group. Rows {5, 6} and {7, 8, 9} with pad 0 give ids 5 6 0 7 8 9 and mask 1 1 0 1 1 1. Each
// index in `group` must be valid for `ids`, and for `type_ids` when that is given.
BatchInputs make_batch(const std::vector<std::vector<std::int64_t>>& ids,
                       const std::vector<std::vector<std::int64_t>>* type_ids, std::span<const std::size_t> group,
                       std::int64_t pad_id) {
  BatchInputs b;
  // Starts at 1 so that a group of empty rows still has a width above zero; such a row is all
  // padding with a mask of 0.
  std::size_t width = 1;
  for (std::size_t i : group) width = std::max(width, ids[i].size());
  b.rows = static_cast<std::int64_t>(group.size());
  b.width = static_cast<std::int64_t>(width);
  b.input_ids.assign(group.size() * width, pad_id);
  b.attention_mask.assign(group.size() * width, 0);
  b.token_type_ids.assign(group.size() * width, 0);
  for (std::size_t r = 0; r < group.size(); ++r) {
    const auto& row = ids[group[r]];
    for (std::size_t k = 0; k < row.size(); ++k) {
      b.input_ids[r * width + k] = row[k];
      b.attention_mask[r * width + k] = 1;
      // Without type ids, or past the end of a shorter type row, the zeros assigned above stand.
      if (type_ids != nullptr && k < (*type_ids)[group[r]].size()) {
        b.token_type_ids[r * width + k] = (*type_ids)[group[r]][k];
      }
    }
  }
  return b;
}

std::expected<std::vector<runtime::OrtTensor>, std::string> run_batch(runtime::OrtSessionHandle& session,
                                                                      BatchInputs& batch, bool with_type_ids,
                                                                      const std::string& output_name) {
  const std::int64_t shape[2] = {batch.rows, batch.width};
  auto ids = runtime::OrtTensor::wrap_int64s(batch.input_ids, shape);
  if (!ids) return std::unexpected(ids.error().message);
  auto mask = runtime::OrtTensor::wrap_int64s(batch.attention_mask, shape);
  if (!mask) return std::unexpected(mask.error().message);
  std::vector<std::string> names = {"input_ids", "attention_mask"};
  std::vector<const runtime::OrtTensor*> inputs = {&*ids, &*mask};
  // Declared outside the branch because `inputs` keeps a pointer to it until the run is over. The
  // empty tensor is a placeholder that is not passed on unless the branch fills it.
  std::expected<runtime::OrtTensor, runtime::OrtError> types = runtime::OrtTensor();
  if (with_type_ids) {
    types = runtime::OrtTensor::wrap_int64s(batch.token_type_ids, shape);
    if (!types) return std::unexpected(types.error().message);
    names.emplace_back("token_type_ids");
    inputs.push_back(&*types);
  }
  const std::string outputs[1] = {output_name};
  auto result = session.run(names, inputs, outputs);
  if (!result) return std::unexpected(result.error().message);
  return std::move(*result);
}

}  // namespace detail

std::expected<Embedder, std::string> load_embedder(const std::filesystem::path& model_dir, bool multilingual,
                                                   int intra_op_threads) {
  runtime::ensure_onnx_runtime_initialised();
  runtime::SessionSettings settings;
  settings.intra_op_threads = intra_op_threads;
  settings.inter_op_threads = 1;
  settings.memory_pattern = false;
  auto session = runtime::OrtSessionHandle::create_from_file(model_dir / "model.onnx", settings);
  if (!session) return std::unexpected(session.error().message);
  const auto& in = session->input_names();
  const auto& out = session->output_names();
  // Noted here so that embed_texts passes token_type_ids just to models that declare it.
  const bool type_ids = std::find(in.begin(), in.end(), "token_type_ids") != in.end();
  const bool sentence = std::find(out.begin(), out.end(), "sentence_embedding") != out.end();

  auto tokenizer = Tokenizer::from_file(model_dir / "tokenizer.json");
  if (!tokenizer) return std::unexpected(tokenizer.error().message);
  if (auto r = tokenizer->set_truncation(kEmbedMaxTokens); !r) return std::unexpected(r.error().message);
  // Padding that came with tokenizer.json is kept, along with its pad id, which embed_texts reads
  // later.
  if (!tokenizer->has_padding()) tokenizer->set_padding(Padding{});

  return Embedder{std::move(*tokenizer), std::move(*session), model_dir, type_ids, sentence, multilingual};
}

std::expected<std::vector<std::vector<float>>, std::string> embed_texts(Embedder& embedder,
                                                                        std::span<const std::string> texts,
                                                                        bool is_query) {
  std::vector<std::vector<float>> vectors(texts.size());
  if (texts.empty()) return vectors;

  std::vector<std::string> prefixed;
  std::span<const std::string> inputs = texts;
  if (is_query && !embedder.multilingual) {
    prefixed.reserve(texts.size());
    for (const auto& t : texts) prefixed.push_back(std::string(kQueryPrefix) + t);
    // A span over `prefixed`, which therefore has to stay alive and unchanged until the batch is
    // encoded.
    inputs = prefixed;
  }
  auto encodings = embedder.tokenizer.encode_batch(inputs, true);
  if (!encodings) return std::unexpected(encodings.error().message);
  std::vector<std::vector<std::int64_t>> ids;
  ids.reserve(encodings->size());
  for (const auto& e : *encodings) ids.push_back(detail::kept_ids(e.ids, e.attention_mask));
  const std::int64_t pad_id = embedder.tokenizer.padding() ? embedder.tokenizer.padding()->pad_id : 0;

  std::string output_name = "sentence_embedding";
  if (!embedder.has_sentence_embedding) {
    const auto& names = embedder.session.output_names();
    // Without a pooled output, prefer last_hidden_state, else take the model's first output. The
    // name is also used when the model lists no outputs, which avoids calling front() on an empty
    // list.
    output_name = std::find(names.begin(), names.end(), "last_hidden_state") != names.end() || names.empty()
                      ? std::string("last_hidden_state")
                      : names.front();
  }

  for (const auto& group : detail::length_batches(ids)) {
    auto batch = detail::make_batch(ids, nullptr, group, pad_id);
    auto outputs = detail::run_batch(embedder.session, batch, embedder.has_token_type_ids, output_name);
    if (!outputs) return std::unexpected(outputs.error());
    if (outputs->empty() || !(*outputs)[0]) {
      if (embedder.has_sentence_embedding) return std::unexpected(std::string("missing sentence_embedding output"));
      return std::unexpected(std::string("model run returned no output"));
    }
    const auto& tensor = (*outputs)[0];
    auto dims = tensor.shape();
    if (!dims) return std::unexpected(dims.error().message);
    auto data = tensor.floats();
    if (!data) return std::unexpected(data.error().message);
    const std::size_t rows = group.size();
    const auto width = static_cast<std::size_t>(batch.width);
    const std::int64_t last = dims->empty() ? 0 : dims->back();
    const std::size_t d = last > 0 ? static_cast<std::size_t>(last) : 0;
    // A pooled output has one vector per row, a hidden-state output one per token. Two rows of
    // width 3 with 768 values need 1536 floats when pooled and 4608 otherwise.
    const std::size_t need = embedder.has_sentence_embedding ? rows * d : rows * width * d;
    // A vector longer than 384 is accepted and cut below; a shorter one is an error. The size test
    // keeps the copies below inside the data.
    if (d < kEmbeddingDims || data->size() < need) {
      return std::unexpected(fmt::format("unexpected embedding output shape {}", detail::shape_text(*dims)));
    }
    for (std::size_t r = 0; r < rows; ++r) {
      // For hidden states this is the row's first token: with width 3 and 768 values, row 1 starts
      // at 2304.
      const std::size_t start = embedder.has_sentence_embedding ? r * d : r * width * d;
      std::vector<float> v(data->begin() + static_cast<std::ptrdiff_t>(start),
                           data->begin() + static_cast<std::ptrdiff_t>(start + kEmbeddingDims));
      double sum = 0;
      for (float x : v) sum += static_cast<double>(x) * x;
      // The floor keeps an all-zero vector at zeros instead of dividing by zero. The norm is taken
      // after the cut, so the 384 values kept have unit length.
      const float norm = std::max(static_cast<float>(std::sqrt(sum)), 1e-12F);
      for (float& x : v) x /= norm;
      // `group` holds input positions, which undoes the sorting by length.
      vectors[group[r]] = std::move(v);
    }
  }
  return vectors;
}

}  // namespace marl_core::embed
