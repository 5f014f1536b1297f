/*
 * Rewrites a serialized ONNX model so that its single graph output is replaced by two: the index
 * and the value of the maximum along axis 2. It works on the protobuf wire bytes: a scanner splits
 * one message level into fields with offsets, and is applied in turn to the model, the graph and
 * the output's description. Untouched fields are copied byte for byte, while new nodes and outputs
 * are encoded by hand and appended. Malformed input or an unexpected layout yields an empty
 * optional, never a half-patched model.
 */
#include "ocr_rec/proto_patch.h"

namespace marl_core::ocr_rec {
namespace {

// ONNX message field numbers touched here.
constexpr std::uint64_t kModelGraph = 7;
constexpr std::uint64_t kModelOpsetImport = 8;
constexpr std::uint64_t kOpsetDomain = 1;
constexpr std::uint64_t kOpsetVersion = 2;
constexpr std::uint32_t kGraphNode = 1;
constexpr std::uint32_t kGraphOutput = 12;
constexpr std::uint64_t kValueInfoName = 1;

constexpr std::uint8_t kAttributeInt = 2;
constexpr std::uint8_t kAttributeInts = 7;
constexpr std::uint8_t kElemFloat = 1;
constexpr std::uint8_t kElemInt64 = 7;

// First opset of the default domain whose ReduceMax takes its axes as an
// input instead of an attribute.
constexpr std::uint64_t kReduceAxesAsInputOpset = 18;

// Reads a varint at `p`; at most 10 bytes, all within `bytes`.
std::optional<std::uint64_t> read_varint(std::span<const std::uint8_t> bytes, std::size_t& p) {
  std::uint64_t value = 0;
  // Each byte carries seven bits, lowest group first: 0xAC 0x02 reads as 44 + 2 * 128 = 300. Ten
  // bytes are enough for 64 bits, and the last shift is 63, still within the type's width.
  for (int i = 0; i < 10; ++i) {
    if (p >= bytes.size()) return std::nullopt;
    const std::uint8_t b = bytes[p++];
    value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) return value;
  }
  return std::nullopt;
}

// The field's offsets count from the start of the span it was scanned from, so `bytes` has to be
// that same span. The result is a view into it, not a copy.
std::span<const std::uint8_t> value_of(std::span<const std::uint8_t> bytes, const ProtoField& f) {
  return bytes.subspan(f.value_start, f.value_end - f.value_start);
}

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void append(Bytes& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Whether the opset entries allow the attribute form of ReduceMax's axes.
bool opsets_accepted(std::span<const std::uint8_t> model, const std::vector<ProtoField>& fields) {
  for (const auto& f : fields) {
    if (f.field_number != kModelOpsetImport) continue;
    auto entry = scan_protobuf_fields(value_of(model, f));
    if (!entry) return false;
    bool custom_domain = false;
    std::optional<std::uint64_t> version;
    for (const auto& e : *entry) {
      // An empty domain string means the default domain, just as a missing one does; only a
      // non-empty domain exempts the entry from the version test.
      if (e.field_number == kOpsetDomain && e.value_end > e.value_start) custom_domain = true;
      if (e.field_number == kOpsetVersion && !version) version = e.varint_value;
    }
    if (custom_domain) continue;
    // Version 17 passes and 18 is refused, as is a default-domain entry that gives no version.
    if (!version || *version >= kReduceAxesAsInputOpset) return false;
  }
  return true;
}

}  // namespace

// Splits one message level and leaves nested messages as raw values for a further call. The fields
// have to fill the span exactly; a truncated one rejects the whole message, and an empty span
// gives an empty list.
std::optional<std::vector<ProtoField>> scan_protobuf_fields(std::span<const std::uint8_t> bytes) {
  std::vector<ProtoField> fields;
  const std::size_t n = bytes.size();
  std::size_t p = 0;
  while (p < n) {
    ProtoField f;
    f.tag_start = p;
    auto tag = read_varint(bytes, p);
    if (!tag) return std::nullopt;
    // The low three bits of a tag are the wire type and the rest is the field number: 0x3A is 58,
    // so field 7 with type 2.
    f.field_number = *tag >> 3;
    f.wire_type = static_cast<std::uint8_t>(*tag & 7);
    switch (f.wire_type) {
      case 0: {
        f.value_start = p;
        auto v = read_varint(bytes, p);
        if (!v) return std::nullopt;
        f.varint_value = *v;
        f.end = p;
        break;
      }
      case 1:
      case 5: {
        const std::size_t width = f.wire_type == 1 ? 8 : 4;
        f.value_start = p;
        if (n - p < width) return std::nullopt;
        f.end = p + width;
        break;
      }
      case 2: {
        auto len = read_varint(bytes, p);
        if (!len) return std::nullopt;
        f.value_start = p;
        // Comparing with the bytes left, rather than adding the length to p, keeps a huge length
        // from overflowing the sum.
        if (*len > n - p) return std::nullopt;
        f.end = p + static_cast<std::size_t>(*len);
        break;
      }
      default:
        // Group markers (3 and 4) and the undefined types 6 and 7 end the scan, since no length is
        // known for skipping them.
        return std::nullopt;
    }
    f.value_end = f.end;
    fields.push_back(f);
    p = f.end;
  }
  return fields;
}

namespace {

// Appends a minimal varint.
void write_varint(Bytes& out, std::uint64_t value) {
  while (value >= 0x80) {
    // The cast keeps the low eight bits, with the top one set to say that more follows: 300
    // becomes 0xAC, then 0x02.
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

// Appends a length-delimited field: one tag byte (field numbers below 16),
// the length as a minimal varint, the bytes.
void write_length_delimited_field(Bytes& out, std::uint32_t field_number,
                                  std::span<const std::uint8_t> bytes) {
  // Field 12 gives 12 * 8 + 2 = 98, one byte; field 16 would give 130, whose top bit would
  // announce a second tag byte.
  out.push_back(static_cast<std::uint8_t>(field_number * 8 + 2));
  write_varint(out, bytes.size());
  append(out, bytes);
}

}  // namespace

// `value` is written as a single raw byte, so it has to stay below 0x80 to be a complete varint.
// The same holds for encode_ints_attribute.
Bytes encode_int_attribute(std::string_view name, std::uint8_t value) {
  Bytes out;
  write_length_delimited_field(out, 1, as_bytes(name));
  out.push_back(0x18);  // i (field 3, varint)
  out.push_back(value);
  out.push_back(0xA0);  // type (field 20, varint): two-byte tag
  out.push_back(0x01);
  out.push_back(kAttributeInt);
  return out;
}

Bytes encode_ints_attribute(std::string_view name, std::uint8_t value) {
  Bytes out;
  write_length_delimited_field(out, 1, as_bytes(name));
  out.push_back(0x40);  // ints (field 8, varint), one unpacked element
  out.push_back(value);
  out.push_back(0xA0);
  out.push_back(0x01);
  out.push_back(kAttributeInts);
  return out;
}

// The input name is taken as raw bytes so that a name cut out of the model goes in unchanged.
// Attributes arrive already encoded, and their order in the node follows the arguments.
Bytes encode_node(std::string_view op_type, std::span<const std::uint8_t> input_name,
                  std::string_view output_name, std::span<const std::uint8_t> first_attribute,
                  std::span<const std::uint8_t> second_attribute) {
  Bytes out;
  write_length_delimited_field(out, 1, input_name);
  write_length_delimited_field(out, 2, as_bytes(output_name));
  write_length_delimited_field(out, 4, as_bytes(op_type));
  write_length_delimited_field(out, 5, first_attribute);
  write_length_delimited_field(out, 5, second_attribute);
  return out;
}

// Messages are built from the inside out because each length prefix needs the finished size of its
// content. No shape is written, so the output's dimensions stay undeclared.
Bytes encode_tensor_value_info(std::string_view name, std::uint8_t elem_type) {
  const Bytes tensor{0x08, elem_type};  // TypeProto.Tensor.elem_type
  Bytes type;
  write_length_delimited_field(type, 1, tensor);  // TypeProto.tensor_type
  Bytes out;
  write_length_delimited_field(out, 1, as_bytes(name));
  write_length_delimited_field(out, 2, type);
  return out;
}

std::optional<Bytes> patch_recognition_graph(std::span<const std::uint8_t> model) {
  auto top = scan_protobuf_fields(model);
  if (!top || !opsets_accepted(model, *top)) return std::nullopt;

  Bytes out;
  // The extra 256 bytes are a size hint for the added nodes and outputs, not a limit.
  out.reserve(model.size() + 256);
  bool rewritten = false;
  for (const auto& f : *top) {
    // Copying from the tag start to the field end keeps the original tag and length encoding,
    // along with the order of the fields.
    if (f.field_number != kModelGraph || f.wire_type != 2) {
      append(out, model.subspan(f.tag_start, f.end - f.tag_start));
      continue;
    }
    const auto graph = value_of(model, f);
    auto graph_fields = scan_protobuf_fields(graph);
    if (!graph_fields) return std::nullopt;
    const ProtoField* output = nullptr;
    for (const auto& g : *graph_fields) {
      if (g.field_number != kGraphOutput) continue;
      if (output) return std::nullopt;  // more than one output
      output = &g;
    }
    if (!output) return std::nullopt;
    const auto info = value_of(graph, *output);
    auto info_fields = scan_protobuf_fields(info);
    if (!info_fields) return std::nullopt;
    std::optional<std::span<const std::uint8_t>> output_name;
    for (const auto& v : *info_fields) {
      if (v.field_number == kValueInfoName) {
        output_name = value_of(info, v);
        break;
      }
    }
    if (!output_name) return std::nullopt;

    Bytes new_graph;
    new_graph.reserve(graph.size() + 256);
    for (const auto& g : *graph_fields) {
      // Just the output declaration is dropped. The tensor it names is still computed by the graph
      // and becomes the input of both new nodes.
      if (g.field_number == kGraphOutput) continue;
      append(new_graph, graph.subspan(g.tag_start, g.end - g.tag_start));
    }
    // With keepdims 0 the reduced axis disappears: an output shaped [N, T, C] becomes [N, T] in
    // both results, so index and value line up element by element.
    const Bytes keep_dims = encode_int_attribute("keepdims", 0);
    const Bytes arg_max = encode_node("ArgMax", *output_name, "best_index",
                                      encode_int_attribute("axis", 2), keep_dims);
    const Bytes reduce_max = encode_node("ReduceMax", *output_name, "best_value",
                                         encode_ints_attribute("axes", 2), keep_dims);
    // ONNX wants nodes in topological order. Appending these after the copied fields puts them
    // behind the node that produces their input.
    write_length_delimited_field(new_graph, kGraphNode, arg_max);
    write_length_delimited_field(new_graph, kGraphNode, reduce_max);
    // The index is declared before the value, which fixes their positions for callers that read
    // outputs by order. ArgMax yields int64 indices.
    write_length_delimited_field(new_graph, kGraphOutput,
                                 encode_tensor_value_info("best_index", kElemInt64));
    write_length_delimited_field(new_graph, kGraphOutput,
                                 encode_tensor_value_info("best_value", kElemFloat));

    // The graph has changed size, so its length prefix is written anew instead of being copied.
    write_length_delimited_field(out, static_cast<std::uint32_t>(kModelGraph), new_graph);
    rewritten = true;
  }
  // A model without a graph field is reported as a failure, not returned as an unchanged copy.
  if (!rewritten) return std::nullopt;
  return out;
}

}  // namespace marl_core::ocr_rec
