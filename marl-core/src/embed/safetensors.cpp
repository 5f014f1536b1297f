/*
 * Reads a whole safetensors file into memory and returns its tensors by name as float vectors. The
 * length prefix bounds the JSON header, and the header's byte ranges are then checked against the
 * data that follows before any float is decoded. The first fault in name order ends the read with
 * a message, so a caller gets the full map or none of it.
 */
#include "embed/safetensors.h"

#include <fmt/format.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "paths/path_key.h"

namespace marl_core::embed {
namespace {

std::uint64_t read_le64(const unsigned char* p) {
  std::uint64_t v = 0;
  // Goes from the highest byte down, so the result does not depend on the host's byte order: 02 01
  // followed by six zero bytes gives 258.
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

float read_le_float(const unsigned char* p) {
  const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                             (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  return std::bit_cast<float>(bits);
}

}  // namespace

std::expected<TensorMap, SafetensorsError> read_safetensors_f32(const std::filesystem::path& path) {
  const std::string shown = paths::path_in_message(path);
  auto fail = [&](std::string message) { return std::unexpected(SafetensorsError{std::move(message)}); };

  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(fmt::format("{}: {}", shown, std::strerror(errno)));
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail(fmt::format("{}: {}", shown, std::strerror(errno)));

  if (bytes.size() <= 7) return fail(fmt::format("{}: truncated safetensors", shown));
  const std::uint64_t n = read_le64(bytes.data());
  // At least 8 bytes are present here, so the subtraction cannot wrap. Adding 8 to n instead could
  // overflow for a huge n and let it pass.
  if (n > bytes.size() - 8) return fail(fmt::format("{}: invalid safetensors header", shown));

  const auto* header_begin = reinterpret_cast<const char*>(bytes.data() + 8);
  nlohmann::json header;
  try {
    header = nlohmann::json::parse(header_begin, header_begin + n);
  } catch (const nlohmann::json::exception& e) {
    return fail(fmt::format("{}: {}", shown, e.what()));
  }
  if (!header.is_object()) return fail(fmt::format("{}: expected JSON object", shown));

  const unsigned char* data = bytes.data() + 8 + n;
  const std::uint64_t data_len = bytes.size() - 8 - n;
  TensorMap out;
  // nlohmann's object keeps its names in ascending order.
  for (const auto& [name, entry] : header.items()) {
    if (name == "__metadata__") continue;
    if (!entry.is_object() || !entry.contains("dtype") || entry["dtype"] != "F32") {
      return fail(fmt::format("{}: tensor {} is not F32", shown, name));
    }
    if (!entry.contains("data_offsets") || !entry["data_offsets"].is_array() || entry["data_offsets"].size() != 2) {
      return fail(fmt::format("{}: missing data_offsets for {}", shown, name));
    }
    const auto& offsets = entry["data_offsets"];
    // Only non-negative JSON integers pass; 4.0 and -4 do not.
    if (!offsets[0].is_number_unsigned() || !offsets[1].is_number_unsigned()) {
      return fail("bad offset");
    }
    const std::uint64_t start = offsets[0].get<std::uint64_t>();
    const std::uint64_t end = offsets[1].get<std::uint64_t>();
    // The order test comes first so that end - start cannot wrap. A range of [0, 6] fails because
    // 6 is not a multiple of 4. Overlaps, gaps and unused bytes at the end are accepted.
    if (end < start || end > data_len || (end - start) % 4 != 0) {
      return fail(fmt::format("{}: bad data slice for {}", shown, name));
    }
    std::vector<float> values;
    values.reserve((end - start) / 4);
    for (std::uint64_t at = start; at < end; at += 4) values.push_back(read_le_float(data + at));
    out.emplace(name, std::move(values));
  }
  return out;
}

}  // namespace marl_core::embed
