/*
 * Checks the model rewrite in three layers that build on each other. The scanner is first held to
 * hand-written byte strings, then the encoders to exact message bytes. After that the scanner
 * serves as the tool for taking encoded nodes and patched models apart again. The last tests load
 * patched bytes into a runtime session and run them, and these skip when the resource directory is
 * empty. Models come either from byte lists written in the test or from a generator that puts a
 * file into a per-test temporary directory.
 */
#include "ocr_rec/proto_patch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "runtime/onnx_runtime.h"
#include "testing/ocr_resources.h"
#include "testing/temp_dir.h"

namespace marl_core::ocr_rec {
namespace {

Bytes read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Gives the first match only, so for a repeated field the later ones go unseen. The pointer aims
// into `fields` and dies with that vector; null means the field is absent.
const ProtoField* find_field(const std::vector<ProtoField>& fields, std::uint64_t number) {
  for (const auto& f : fields)
    if (f.field_number == number) return &f;
  return nullptr;
}

// The offsets in `f` count from the start of the bytes that were scanned, so `bytes` must be that
// same span. To go one level down, scan the returned span; the offsets of the inner fields then
// start again at 0.
std::span<const std::uint8_t> value(std::span<const std::uint8_t> bytes, const ProtoField& f) {
  return bytes.subspan(f.value_start, f.value_end - f.value_start);
}

TEST(ScanProtobufFields, ReadsEachWireTypeAndRefusesBadInput) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool ok;
    std::size_t fields;
  };
  // A tag byte is field number * 8 + wire type, so 0x08 is field 1 as a varint, 0x0D field 1 as 32
  // bits and 0x12 field 2 with a length. The last two cases sit on either side of the varint
  // limit: ten bytes can carry 64 bits, and an eleventh is refused.
  const std::vector<Case> cases = {
      {"empty message", {}, true, 0},
      {"varint", {0x08, 0x96, 0x01}, true, 1},
      {"64-bit", {0x09, 1, 2, 3, 4, 5, 6, 7, 8}, true, 1},
      {"32-bit", {0x0D, 1, 2, 3, 4}, true, 1},
      {"length-delimited", {0x12, 0x02, 'h', 'i', 0x08, 0x01}, true, 2},
      {"group start", {0x0B}, false, 0},
      {"group end", {0x0C}, false, 0},
      {"wire type 6", {0x0E}, false, 0},
      {"wire type 7", {0x0F}, false, 0},
      {"truncated varint", {0x08, 0x80}, false, 0},
      {"truncated 64-bit", {0x09, 1, 2, 3}, false, 0},
      {"truncated 32-bit", {0x0D, 1, 2}, false, 0},
      {"length past end", {0x12, 0x05, 'a'}, false, 0},
      {"eleven-byte varint",
       {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x01},
       false,
       0},
      {"ten-byte varint",
       {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
       true,
       1},
  };
  for (const auto& c : cases) {
    auto r = scan_protobuf_fields(c.bytes);
    EXPECT_EQ(r.has_value(), c.ok) << c.name;
    if (r) {
      EXPECT_EQ(r->size(), c.fields) << c.name;
    }
  }
}

TEST(ScanProtobufFields, RecordsOffsetsAndValues) {
  // 0x96 0x01 carries 7 bits per byte, lowest first: 22 + 1 * 128 = 150. The second field starts
  // at offset 3, and its value at 5, past the tag and the length byte.
  const Bytes msg = {0x08, 0x96, 0x01, 0x12, 0x02, 'h', 'i'};
  auto r = scan_protobuf_fields(msg);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].field_number, 1u);
  EXPECT_EQ((*r)[0].wire_type, 0);
  EXPECT_EQ((*r)[0].varint_value, 150u);
  EXPECT_EQ((*r)[0].tag_start, 0u);
  EXPECT_EQ((*r)[0].value_start, 1u);
  EXPECT_EQ((*r)[0].end, 3u);
  EXPECT_EQ((*r)[1].field_number, 2u);
  EXPECT_EQ((*r)[1].wire_type, 2);
  EXPECT_EQ((*r)[1].tag_start, 3u);
  EXPECT_EQ((*r)[1].value_start, 5u);
  EXPECT_EQ((*r)[1].value_end, 7u);
  // The length of a length-delimited field is not reported as its varint value; it follows from
  // value_end - value_start.
  EXPECT_EQ((*r)[1].varint_value, 0u);
}

TEST(GraphPatchEncoding, WritesTheExactMessageBytes) {
  struct Case {
    const char* name;
    Bytes got;
    Bytes want;
  };
  // 0x18 is field 3 (i) and 0xA0 0x01 is the tag of field 20 (type): 20 * 8 = 160 does not fit 7
  // bits, so the tag takes two bytes.
  Bytes axis = {0x0A, 0x04, 'a', 'x', 'i', 's', 0x18, 0x02, 0xA0, 0x01, 0x02};
  // The zero is written out as 0x18 0x00, not dropped as a default value.
  Bytes keepdims = {0x0A, 0x08, 'k',  'e',  'e',  'p',  'd', 'i',
                    'm',  's',  0x18, 0x00, 0xA0, 0x01, 0x02};
  // 0x40 is field 8 (ints) as a plain varint, so the single element is stored unpacked, without a
  // length.
  Bytes axes = {0x0A, 0x04, 'a', 'x', 'e', 's', 0x40, 0x02, 0xA0, 0x01, 0x07};
  // Three nested messages: the type (0x12, 4 bytes) holds a tensor type (0x0A, 2 bytes), which
  // holds the element type (0x08). 7 is int64 and 1 is float.
  Bytes index_out = {0x0A, 0x0A, 'b', 'e',  's',  't',  '_',  'i',  'n',
                     'd',  'e',  'x', 0x12, 0x04, 0x0A, 0x02, 0x08, 0x07};
  Bytes value_out = {0x0A, 0x0A, 'b', 'e',  's',  't',  '_',  'v',  'a',
                     'l',  'u',  'e', 0x12, 0x04, 0x0A, 0x02, 0x08, 0x01};
  const std::vector<Case> cases = {
      {"axis = 2", encode_int_attribute("axis", 2), axis},
      {"keepdims = 0", encode_int_attribute("keepdims", 0), keepdims},
      {"axes = [2]", encode_ints_attribute("axes", 2), axes},
      {"best_index output", encode_tensor_value_info("best_index", 7), index_out},
      {"best_value output", encode_tensor_value_info("best_value", 1), value_out},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  EXPECT_EQ(axis.size(), 11u);
  EXPECT_EQ(keepdims.size(), 15u);
  EXPECT_EQ(index_out.size(), 18u);
}

TEST(GraphPatchEncoding, NodeLayoutAndLongLengths) {
  const Bytes name = bytes_of("out");
  const Bytes node = encode_node("ArgMax", name, "best_index", encode_int_attribute("axis", 2),
                                 encode_int_attribute("keepdims", 0));
  auto fields = scan_protobuf_fields(node);
  ASSERT_TRUE(fields);
  ASSERT_EQ(fields->size(), 5u);
  // Input, output, op type, then the attribute field twice, as it is a repeated field.
  const std::uint64_t numbers[] = {1, 2, 4, 5, 5};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ((*fields)[i].field_number, numbers[i]);
  EXPECT_EQ(node[0], 0x0A);
  EXPECT_EQ(node[1], 3);

  // A 200-byte input name needs a two-byte length.
  const Bytes long_name(200, 'p');
  // 200 = 72 + 1 * 128, so the low byte is 72 with the continuation bit set (0xC8), followed by
  // 0x01.
  const Bytes long_node =
      encode_node("ArgMax", long_name, "best_index", encode_int_attribute("axis", 2),
                  encode_int_attribute("keepdims", 0));
  EXPECT_EQ(long_node[0], 0x0A);
  EXPECT_EQ(long_node[1], 0xC8);
  EXPECT_EQ(long_node[2], 0x01);
}

class GeneratedModels : public ::testing::Test {
 protected:
  marl_testing::TempDir dir_;
  Bytes model(std::string_view kind) {
    return read_file(marl_testing::make_onnx_test_model(kind, dir_.path()));
  }
};

TEST_F(GeneratedModels, AcceptsAndRefusesByStructure) {
  struct Case {
    const char* kind;
    bool accepted;
  };
  // Refusal follows the structure of the model: opset18 meets the limit for ReduceMax, two_outputs
  // breaks the single-output rule, and an output without a name gives the appended nodes nothing
  // to refer to.
  const Case cases[] = {
      {"opset17", true},      {"opset18", false},         {"custom_domain", true},
      {"two_outputs", false}, {"nameless_output", false}, {"long_name", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(patch_recognition_graph(model(c.kind)).has_value(), c.accepted) << c.kind;
}

TEST_F(GeneratedModels, PatchedModelKeepsFieldsAndGrowsTheGraphByTheNewMessages) {
  const Bytes in = model("opset17");
  auto out = patch_recognition_graph(in);
  ASSERT_TRUE(out);
  auto in_fields = scan_protobuf_fields(in);
  auto out_fields = scan_protobuf_fields(*out);
  ASSERT_TRUE(in_fields && out_fields);
  // Equal counts make it valid to pair the fields by index below.
  ASSERT_EQ(in_fields->size(), out_fields->size());
  for (std::size_t i = 0; i < in_fields->size(); ++i) {
    const auto& a = (*in_fields)[i];
    const auto& b = (*out_fields)[i];
    EXPECT_EQ(a.field_number, b.field_number);
    // Field 7 is the graph, the one field allowed to differ. The others must match byte for byte,
    // tag and length included.
    if (a.field_number != 7) {
      EXPECT_TRUE(std::ranges::equal(std::span(in).subspan(a.tag_start, a.end - a.tag_start),
                                     std::span(*out).subspan(b.tag_start, b.end - b.tag_start)));
    }
  }
  const auto* g_in = find_field(*in_fields, 7);
  const auto* g_out = find_field(*out_fields, 7);
  ASSERT_TRUE(g_in && g_out);
  auto graph_in = scan_protobuf_fields(value(in, *g_in));
  ASSERT_TRUE(graph_in);
  const auto* old_output = find_field(*graph_in, 12);
  ASSERT_TRUE(old_output);
  // Counted from the tag, as the old output entry disappears with its tag and length, not just its
  // value.
  const std::size_t removed = old_output->end - old_output->tag_start;
  // Output name "probabilities_x" has 15 bytes: nodes of 15 + 52 and 15 + 55
  // bytes, two outputs of 18 bytes, each with a tag and a one-byte length.
  const std::size_t added = (2 + 67) + (2 + 70) + 2 * (2 + 18);
  EXPECT_EQ(g_out->value_end - g_out->value_start,
            g_in->value_end - g_in->value_start - removed + added);

  auto graph_out = scan_protobuf_fields(value(*out, *g_out));
  ASSERT_TRUE(graph_out);
  std::vector<std::uint64_t> tail;
  for (auto it = graph_out->end() - 4; it != graph_out->end(); ++it)
    tail.push_back(it->field_number);
  // Field 1 is a node and 12 an output, so both nodes come after the nodes already present and the
  // two new outputs close the graph.
  EXPECT_EQ(tail, (std::vector<std::uint64_t>{1, 1, 12, 12}));
}

TEST(GraphPatch, RefusesMalformedModels) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // 0x3A is the tag of the graph and 0x42 that of an opset import. The lone 0x0B is a group start,
  // tried both beside and inside the graph, so a scan failure at either level must refuse the
  // model.
  const Case cases[] = {
      {"no graph field", {0x08, 0x07}},
      {"group at top level", {0x08, 0x07, 0x0B}},
      {"graph with no output", {0x3A, 0x02, 0x0A, 0x00}},
      {"malformed graph", {0x3A, 0x01, 0x0B}},
      {"opset without version", {0x42, 0x00, 0x3A, 0x00}},
  };
  for (const auto& c : cases) EXPECT_FALSE(patch_recognition_graph(c.bytes).has_value()) << c.name;
}

TEST(GraphPatch, WritesTheGraphLengthAsAMinimalVarint) {
  // Graph (field 7) with one output named "o", its length written in two
  // bytes (0x89 0x00 would be invalid, so use 0x85 0x00 = 5 padded).
  const Bytes info = {0x0A, 0x01, 'o'};
  Bytes graph = {0x62, static_cast<std::uint8_t>(info.size())};
  graph.insert(graph.end(), info.begin(), info.end());
  // 0x85 0x00 decodes to 5 but spends two bytes on it. The model has no opset import at all and is
  // still accepted.
  Bytes model = {0x3A, static_cast<std::uint8_t>(0x80 | graph.size()), 0x00};
  model.insert(model.end(), graph.begin(), graph.end());
  auto out = patch_recognition_graph(model);
  ASSERT_TRUE(out);
  auto fields = scan_protobuf_fields(*out);
  ASSERT_TRUE(fields);
  ASSERT_EQ(fields->size(), 1u);
  // The 5 bytes of the old output go, and 55 + 58 for the nodes and 40 for the outputs come in.
  // The graph is then 153 bytes long, which needs a two-byte length.
  const std::size_t graph_len = (*fields)[0].value_end - (*fields)[0].value_start;
  // Tag, minimal length varint, graph.
  EXPECT_EQ(out->size(), 1 + (graph_len < 128 ? 1 : 2) + graph_len);
}

// The patched generated model runs through the runtime and reports the best
// class and its probability per time step.
TEST_F(GeneratedModels, PatchedModelRunsAndReportsArgMaxAndMax) {
  marl_testing::use_ocr_resources();
  if (marl_testing::ocr_resource_dir().empty()) GTEST_SKIP() << "no ONNX Runtime set up";
  auto out = patch_recognition_graph(model("opset17"));
  ASSERT_TRUE(out);
  auto session = runtime::OrtSessionHandle::create_from_bytes(std::as_bytes(std::span(*out)), {});
  ASSERT_TRUE(session) << session.error().message;
  EXPECT_EQ(session->output_names(), (std::vector<std::string>{"best_index", "best_value"}));

  const std::int64_t n = 2, t = 5, c = 7;
  std::vector<float> x(n * t * c);
  // The fixed seed gives the same input on each run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-3.0f, 3.0f);
  for (auto& v : x) v = dist(rng);
  const std::int64_t shape[] = {n, t, c};
  auto tensor = runtime::OrtTensor::wrap_floats(x, shape);
  ASSERT_TRUE(tensor);
  const runtime::OrtTensor* inputs[] = {&*tensor};
  const std::string in_names[] = {"x"};
  const std::string out_names[] = {"best_index", "best_value"};
  auto result = session->run(in_names, inputs, out_names);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*(*result)[0].shape(), (std::vector<std::int64_t>{n, t}));
  auto idx = (*result)[0].int64s();
  auto val = (*result)[1].floats();
  ASSERT_TRUE(idx && val);
  // The expected value is the softmax of the raw inputs, worked out in double. As exp is
  // increasing, the largest input is also the most probable class, so `best` can be found without
  // it.
  for (std::int64_t row = 0; row < n * t; ++row) {
    const float* p = x.data() + row * c;
    std::int64_t best = 0;
    double denom = 0;
    for (std::int64_t k = 0; k < c; ++k) {
      if (p[k] > p[best]) best = k;
      denom += std::exp(static_cast<double>(p[k]));
    }
    EXPECT_EQ((*idx)[row], best);
    EXPECT_NEAR((*val)[row], std::exp(static_cast<double>(p[best])) / denom, 1e-5);
  }
}

TEST(GraphPatch, RealRecognitionModelIsAcceptedAndRuns) {
  marl_testing::use_ocr_resources();
  const auto dir = marl_testing::ocr_resource_dir();
  if (dir.empty()) GTEST_SKIP() << "no OCR resources set up";
  const Bytes in = read_file(dir / "models" / "pp-ocrv6_small_rec.onnx");
  auto out = patch_recognition_graph(in);
  ASSERT_TRUE(out);
  // For a short output name the additions come to 151 bytes plus twice the name's length, less the
  // entry removed, so growth stays small whatever the size of the model.
  EXPECT_LT(out->size(), in.size() + 256);
  auto session = runtime::OrtSessionHandle::create_from_bytes(std::as_bytes(std::span(*out)), {});
  ASSERT_TRUE(session) << session.error().message;
  EXPECT_EQ(session->output_names(), (std::vector<std::string>{"best_index", "best_value"}));
  std::vector<float> x(1 * 3 * 48 * 320, 1.0f);  // a white crop
  const std::int64_t shape[] = {1, 3, 48, 320};
  auto tensor = runtime::OrtTensor::wrap_floats(x, shape);
  ASSERT_TRUE(tensor);
  const runtime::OrtTensor* inputs[] = {&*tensor};
  const std::string in_names[] = {session->input_names()[0]};
  const std::string out_names[] = {"best_index", "best_value"};
  auto result = session->run(in_names, inputs, out_names);
  ASSERT_TRUE(result) << result.error().message;
  // 320 input columns give 40 time steps, or 8 columns per step.
  EXPECT_EQ(*(*result)[0].shape(), (std::vector<std::int64_t>{1, 40}));
  EXPECT_EQ(*(*result)[1].shape(), (std::vector<std::int64_t>{1, 40}));
}

}  // namespace
}  // namespace marl_core::ocr_rec
