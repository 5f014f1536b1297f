#pragma once

// The sentence embedder: texts to vectors of 384 floats of unit length,
// run inside a worker process on ONNX Runtime. A model folder holds
// "model.onnx" (with an external weights file beside it when the model has
// one) and "tokenizer.json".

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "embed/tokenizer.h"
#include "runtime/onnx_runtime.h"

namespace marl_core::embed {

inline constexpr std::size_t kEmbeddingDims = 384;
inline constexpr std::size_t kEmbedMaxTokens = 384;
inline constexpr std::size_t kModelBatch = 16;
inline constexpr std::string_view kQueryPrefix = "Represent this sentence for searching relevant passages: ";

struct Embedder {
  Tokenizer tokenizer;
  runtime::OrtSessionHandle session;
  std::filesystem::path model_dir;
  bool has_token_type_ids = false;
  bool has_sentence_embedding = false;
  bool multilingual = false;
};

std::expected<Embedder, std::string> load_embedder(const std::filesystem::path& model_dir, bool multilingual,
                                                   int intra_op_threads);

// One vector per text, in input order.
std::expected<std::vector<std::vector<float>>, std::string> embed_texts(Embedder& embedder,
                                                                        std::span<const std::string> texts,
                                                                        bool is_query);

// Shared by the embedder and the reranker.
namespace detail {

// Dimensions as "[16, 42, 256]".
std::string shape_text(std::span<const std::int64_t> dims);

// Ids at the positions whose mask is 1 (over the shorter list).
std::vector<std::int64_t> kept_ids(const std::vector<std::int64_t>& ids, const std::vector<std::int64_t>& mask);

// Indices ordered by length, cut into groups of at most kModelBatch.
std::vector<std::vector<std::size_t>> length_batches(const std::vector<std::vector<std::int64_t>>& rows);

struct BatchInputs {
  std::vector<std::int64_t> input_ids, attention_mask, token_type_ids;
  std::int64_t rows = 0, width = 0;
};
BatchInputs make_batch(const std::vector<std::vector<std::int64_t>>& ids,
                       const std::vector<std::vector<std::int64_t>>* type_ids, std::span<const std::size_t> group,
                       std::int64_t pad_id);

// Runs the session on a batch; inputs named input_ids, attention_mask and,
// when `with_type_ids`, token_type_ids, in this order.
std::expected<std::vector<runtime::OrtTensor>, std::string> run_batch(runtime::OrtSessionHandle& session,
                                                                      BatchInputs& batch, bool with_type_ids,
                                                                      const std::string& output_name);

}  // namespace detail

}  // namespace marl_core::embed
