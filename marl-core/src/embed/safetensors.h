#pragma once

// Reader of the small safetensors files that hold a reranker's scoring head:
// an unsigned 64-bit little-endian header length n, n bytes of JSON naming
// each tensor's type and byte range, then the data region. Only F32 tensors
// are accepted; shapes are not read.

#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace marl_core::embed {

struct SafetensorsError {
  std::string message;
};

using TensorMap = std::map<std::string, std::vector<float>>;

std::expected<TensorMap, SafetensorsError> read_safetensors_f32(const std::filesystem::path& path);

}  // namespace marl_core::embed
