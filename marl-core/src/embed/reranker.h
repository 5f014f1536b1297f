#pragma once

// The cross-encoder reranker: scores how well each passage answers a query
// by reading both together. A model folder holds "reranker.onnx" and
// "reranker_tokenizer.json", and for a model that ends in hidden states the
// three safetensors files of a scoring head (dense, GELU, LayerNorm, out).

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "embed/tokenizer.h"
#include "runtime/onnx_runtime.h"

namespace marl_core::embed {

struct RerankerHead {
  std::size_t hidden = 0;           // H
  std::vector<float> dense_weight;  // H x H, row m = weights of output m
  std::vector<float> norm_weight;   // H
  std::vector<float> norm_bias;     // H
  std::vector<float> out_weight;    // H
  float out_bias = 0;

  // The score of one first-token hidden vector of H values.
  float score(std::span<const float> x) const;
};

struct Reranker {
  Tokenizer tokenizer;
  runtime::OrtSessionHandle session;
  std::filesystem::path model_dir;
  std::optional<RerankerHead> head;
  bool has_token_type_ids = false;
};

std::expected<Reranker, std::string> load_reranker(const std::filesystem::path& model_dir, int intra_op_threads,
                                                   std::size_t max_pair_tokens);

// One raw score per passage, in passage order.
std::expected<std::vector<float>, std::string> rerank_passages(Reranker& reranker, const std::string& query,
                                                               std::span<const std::string> passages);

}  // namespace marl_core::embed
