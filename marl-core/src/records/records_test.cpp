#include "records/records.h"

#include <gtest/gtest.h>

namespace marl_core::records {
namespace {

TEST(StoredLists, NormRectListGoldenBytes) {
  EXPECT_EQ(encode_norm_rect_list({}), Bytes{0});
  const NormRect r{0.0f, 0.5f, 1.0f, 0.25f};
  const Bytes got = encode_norm_rect_list(std::vector{r});
  const Bytes want{1,    0, 0, 0, 0,    0, 0, 0, 0x3F, 0, 0, 0x80, 0x3F,
                   0,    0, 0x80, 0x3E};
  EXPECT_EQ(got, want);
  auto back = read_norm_rect_list(got);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, std::vector{r});
}

TEST(StoredLists, WordBoxListRoundTrip) {
  const std::vector<OcrWordBox> boxes{{"Vout", {0.1f, 0.2f, 0.3f, 0.4f}}, {"µF", {}}};
  auto back = read_word_box_list(encode_word_box_list(boxes));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, boxes);
  EXPECT_EQ(encode_word_box_list({}), Bytes{0});
}

TEST(StoredLists, MalformedBytesAreErrorsNotCrashes) {
  struct Case {
    Bytes bytes;
    DecodeErrorKind kind;
  };
  const std::vector<Case> cases{
      {{}, DecodeErrorKind::EndOfBody},
      // A huge count with three bytes behind it reserves nothing ahead.
      {{0xC0, 0x84, 0x3D, 1, 2, 3}, DecodeErrorKind::EndOfBody},
      // Text of invalid UTF-8.
      {{1, 1, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, DecodeErrorKind::Utf8},
      // A 64-bit count whose tenth byte is 2.
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02}, DecodeErrorKind::Varint},
  };
  for (const Case& c : cases) {
    auto got = read_word_box_list(c.bytes);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, c.kind);
  }
}

TEST(Wire, SignedAndPathForms) {
  Bytes out;
  WireWriter w(out);
  w.i64(-1);
  w.i64(1);
  EXPECT_EQ(out, (Bytes{0x01, 0x02}));

  // A name with a byte that is not UTF-8 crosses the wire unchanged.
  const std::filesystem::path p(std::string("/tmp/a\xFF" "b.pdf"));
  Bytes body;
  WireWriter pw(body);
  pw.path(p);
  WireReader r(body);
  auto back = r.path();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->native(), p.native());
}

}  // namespace
}  // namespace marl_core::records
