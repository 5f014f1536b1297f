/*
 * Checks the safetensors reader against files put together byte by byte in a temporary folder.
 * Small helpers build the length prefix and the float data, a table of broken files pins down the
 * exact error messages, and separate tests cover a good file, a missing file and malformed JSON.
 */
#include "embed/safetensors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "paths/path_key.h"
#include "testing/embed_models.h"
#include "testing/temp_dir.h"

namespace marl_core::embed {
namespace {

using ::testing::ElementsAre;

std::string le64(std::uint64_t v) {
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// Copies the floats in the host's byte order, while the reader decodes little-endian, so the
// expected values hold on a little-endian host.
std::string floats(std::initializer_list<float> values) {
  std::string out;
  for (float f : values) {
    char b[4];
    std::memcpy(b, &f, 4);
    out.append(b, 4);
  }
  return out;
}

// header length, header, data
std::string safetensors(const std::string& header, const std::string& data) {
  return le64(header.size()) + header + data;
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct Case {
  const char* name;
  std::string bytes;
  std::string message;  // "{path}" stands for the file's path; empty: success
};

class SafetensorsErrors : public ::testing::TestWithParam<Case> {};

TEST_P(SafetensorsErrors, NameTheFault) {
  const auto& c = GetParam();
  marl_testing::TempDir dir;
  const auto path = dir.path() / "head.safetensors";
  marl_testing::write_text_file(path, c.bytes);
  auto r = read_safetensors_f32(path);
  ASSERT_FALSE(r.has_value());
  std::string expected = c.message;
  // Replaces the 6 characters of the placeholder by the real path. A message without it, such as
  // "bad offset", is compared as it stands.
  if (auto at = expected.find("{path}"); at != std::string::npos) {
    expected.replace(at, 6, paths::path_display_text(path));
  }
  EXPECT_EQ(r.error().message, expected);
}

// Four floats, so 16 bytes: an end offset of 20 lies outside the data and one of 8 inside.
const std::string kData = floats({1, 2, 3, 4});

// Each case passes the checks before the one it aims at. The overflowing length is 2^64 - 4, which
// would wrap to 4 if the reader added 8 to it. In the last case "b" comes first in the text and is
// faulty too, yet "a" is reported, because the names are visited in ascending order.
INSTANTIATE_TEST_SUITE_P(
    Safetensors, SafetensorsErrors,
    ::testing::Values(
        Case{"five_bytes", "abcde", "{path}: truncated safetensors"},
        Case{"seven_bytes", std::string(7, '\0'), "{path}: truncated safetensors"},
        Case{"header_past_end", le64(100) + "{}", "{path}: invalid safetensors header"},
        Case{"header_length_overflows", le64(~0ULL - 3) + "{}", "{path}: invalid safetensors header"},
        Case{"not_an_object", safetensors("[1, 2]", ""), "{path}: expected JSON object"},
        Case{"f16", safetensors(R"({"w":{"dtype":"F16","shape":[2],"data_offsets":[0,4]}})", kData),
             "{path}: tensor w is not F32"},
        Case{"no_offsets", safetensors(R"({"w":{"dtype":"F32","shape":[2]}})", kData),
             "{path}: missing data_offsets for w"},
        Case{"three_offsets", safetensors(R"({"w":{"dtype":"F32","data_offsets":[0,4,8]}})", kData),
             "{path}: missing data_offsets for w"},
        Case{"float_offsets", safetensors(R"({"w":{"dtype":"F32","data_offsets":[4.0,8.0]}})", kData),
             "bad offset"},
        Case{"negative_offset", safetensors(R"({"w":{"dtype":"F32","data_offsets":[-4,8]}})", kData),
             "bad offset"},
        Case{"not_multiple_of_four", safetensors(R"({"w":{"dtype":"F32","data_offsets":[0,6]}})", kData),
             "{path}: bad data slice for w"},
        Case{"end_before_start", safetensors(R"({"w":{"dtype":"F32","data_offsets":[8,4]}})", kData),
             "{path}: bad data slice for w"},
        Case{"end_past_data", safetensors(R"({"w":{"dtype":"F32","data_offsets":[0,20]}})", kData),
             "{path}: bad data slice for w"},
        Case{"first_bad_in_name_order",
             safetensors(R"({"b":{"dtype":"I8","data_offsets":[0,4]},"a":{"dtype":"F32","data_offsets":[0,6]}})",
                         kData),
             "{path}: bad data slice for a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Safetensors, ReadsTensorsSkipsMetadataAndAllowsOverlaps) {
  marl_testing::TempDir dir;
  const auto path = dir.path() / "head.safetensors";
  const std::string header =
      R"({"__metadata__":{"format":"pt"},"linear.weight":{"dtype":"F32","shape":[2,2],"data_offsets":[0,16]},)"
      R"("tail":{"dtype":"F32","shape":[1],"data_offsets":[12,16]},"empty":{"dtype":"F32","data_offsets":[0,0]}})";
  // The spaces lengthen the header and are still valid JSON, and "xx" is data that no tensor
  // claims. "tail" covers bytes 12 to 16, which are also the last float of "linear.weight", hence
  // the value 4.
  marl_testing::write_text_file(path, safetensors(header + "   ", kData + "xx"));
  auto r = read_safetensors_f32(path);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->size(), 3U);
  EXPECT_THAT(r->at("linear.weight"), ElementsAre(1, 2, 3, 4));
  EXPECT_THAT(r->at("tail"), ElementsAre(4));
  EXPECT_TRUE(r->at("empty").empty());
}

TEST(Safetensors, MissingFileNamesThePath) {
  marl_testing::TempDir dir;
  auto r = read_safetensors_f32(dir.path() / "absent.safetensors");
  ASSERT_FALSE(r.has_value());
  // Only the start is compared, since the rest is the system's own error text.
  EXPECT_THAT(
      r.error().message,
      ::testing::StartsWith(paths::path_display_text(dir.path() / "absent.safetensors") + ": "));
}

TEST(Safetensors, BadJsonNamesThePath) {
  marl_testing::TempDir dir;
  const auto path = dir.path() / "h.safetensors";
  marl_testing::write_text_file(path, safetensors("{nope", ""));
  auto r = read_safetensors_f32(path);
  ASSERT_FALSE(r.has_value());
  // What follows the path is the JSON parser's wording, so it is left open.
  EXPECT_THAT(r.error().message, ::testing::StartsWith(paths::path_display_text(path) + ": "));
}

}  // namespace
}  // namespace marl_core::embed
