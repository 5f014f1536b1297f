#pragma once

// Rewrites the recognition model's ONNX bytes so that the model reports, per
// time step, only the best class and its probability: two nodes (ArgMax and
// ReduceMax over the class axis) are appended after the model's single output,
// and the graph's outputs become "best_index" (int64) and "best_value"
// (float), both [batch, time steps]. The full probability tensor
// (thousands of classes per step) then never leaves the runtime.
//
// There is no protobuf library in the stack: the rewrite works on the wire
// format directly, scanning the few messages it touches and copying every
// other field as raw bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marl_core::ocr_rec {

using Bytes = std::vector<std::uint8_t>;

// One field of a scanned protobuf message; offsets relative to the scanned
// bytes.
struct ProtoField {
  std::size_t tag_start = 0;
  std::size_t end = 0;
  std::size_t value_start = 0;
  std::size_t value_end = 0;
  std::uint64_t field_number = 0;
  std::uint64_t varint_value = 0;
  std::uint8_t wire_type = 0;
};

// The fields of one message in order, or nothing when the bytes are not a
// well-formed message (truncated field, over-long varint, group or undefined
// wire type).
std::optional<std::vector<ProtoField>> scan_protobuf_fields(std::span<const std::uint8_t> bytes);

// The bytes of an INT attribute (name, i, type = INT); `value` in 0..127.
Bytes encode_int_attribute(std::string_view name, std::uint8_t value);

// The bytes of an INTS attribute holding one element (name, ints, type = INTS).
Bytes encode_ints_attribute(std::string_view name, std::uint8_t value);

// The bytes of a node without name or domain.
Bytes encode_node(std::string_view op_type, std::span<const std::uint8_t> input_name,
                  std::string_view output_name, std::span<const std::uint8_t> first_attribute,
                  std::span<const std::uint8_t> second_attribute);

// The bytes of a value info with a tensor type of `elem_type` and no shape.
Bytes encode_tensor_value_info(std::string_view name, std::uint8_t elem_type);

// The patched model, or nothing when the model is not one this rewrite
// accepts (malformed bytes, no graph, not exactly one graph output, default
// opset 18 or later where ReduceMax no longer takes "axes" as an attribute).
std::optional<Bytes> patch_recognition_graph(std::span<const std::uint8_t> model);

}  // namespace marl_core::ocr_rec
