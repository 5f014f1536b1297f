/*
 * Pins the worker wire format from both sides and checks how frames travel over a pipe. Golden
 * tables pair a value with its exact body bytes: encoding must give those bytes and decoding them
 * must give the value back, so a change to field order, tags or number widths shows up as a
 * failing row. Further tables feed the decoders lenient and malformed bodies. The frame tests then
 * put a four-byte little-endian length before a body and send it through a real pipe, where
 * closing the write end is what lets a reader see the end of the stream.
 */
#include "worker/protocol.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace marl_core::worker {

namespace {

// Floats travel as four little-endian IEEE 754 bytes: 1.0f is 0x3F800000, so its lowest byte comes
// first and 0x3F last.
const Bytes kOne = {0x00, 0x00, 0x80, 0x3F};   // 1.0f
const Bytes kHalf = {0x00, 0x00, 0x00, 0x3F};  // 0.5f
const Bytes kTwo = {0x00, 0x00, 0x00, 0x40};   // 2.0f
const Bytes kZero = {0x00, 0x00, 0x00, 0x00};  // 0.0f
const Bytes k72 = {0x00, 0x00, 0x90, 0x42};    // 72.0f

// Concatenates byte groups, so a golden row reads field by field.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One golden row. The bytes serve twice, as the expected encoder output and as the decoder input,
// so they must be the canonical form of the value.
struct RequestRow {
  const char* name;
  WorkerRequest value;
  Bytes bytes;
};

TEST(WorkerProtocol, RequestsEncodeToExactBytesAndBack) {
  // Bodies start with a tag byte, and counts, lengths and page numbers are varints with the low
  // seven bits first. Page 300 is 0x2C with the continuation bit set, 0xAC, then 300 >> 7 = 2.
  // Paths are sequences of 16-bit units: the byte 0xFF becomes the surrogate 0xDCFF, which as a
  // varint is 0xFF 0xB9 0x03, so the last row counts two units but takes four bytes for them.
  const RequestRow rows[] = {
      {"extract", request::Extract{"a.pdf"}, {0x00, 0x05, 'a', '.', 'p', 'd', 'f'}},
      {"ocr with pages over 127 and a region",
       request::Ocr{"a", {2, 300}, 72.0f, {NormRect{0, 0, 1, 0.5f}}},
       cat({{0x01, 0x01, 'a', 0x02, 0x02, 0xAC, 0x02}, k72, {0x01}, kZero, kZero, kOne, kHalf})},
      {"ocr with nothing", request::Ocr{"", {}, 0.0f, {}}, cat({{0x01, 0x00, 0x00}, kZero, {0x00}})},
      {"render", request::Render{"a", 3, 2.0f, 1.0f, {"x", ""}, true},
       cat({{0x02, 0x01, 'a', 0x03}, kTwo, kOne, {0x02, 0x01, 'x', 0x00, 0x01}})},
      {"read-info", request::ReadInfo{{"a", "b"}}, {0x03, 0x02, 0x01, 'a', 0x01, 'b'}},
      {"read-info without paths is an empty sequence", request::ReadInfo{}, {0x03, 0x00}},
      {"embed, multilingual", request::Embed{EmbeddingProfile::Multilingual, "m", {"hi"}, true},
       {0x04, 0x01, 0x01, 'm', 0x01, 0x02, 'h', 'i', 0x01}},
      {"embed, the English profile is the byte 0", request::Embed{EmbeddingProfile::English, "", {}, false},
       {0x04, 0x00, 0x00, 0x00, 0x00}},
      {"rerank", request::Rerank{EmbeddingProfile::English, "m", "q", {"p"}},
       {0x05, 0x00, 0x01, 'm', 0x01, 'q', 0x01, 0x01, 'p'}},
      {"outline", request::Outline{"a"}, {0x06, 0x01, 'a'}},
      {"words, page 128 takes two bytes", request::Words{"a", 128}, {0x07, 0x01, 'a', 0x80, 0x01}},
      {"figures", request::Figures{"a", {FigurePageRequest{5, true, false, {OcrWordBox{"w", {0, 0, 1, 1}}}}}},
       cat({{0x08, 0x01, 'a', 0x01, 0x05, 0x01, 0x00, 0x01, 0x01, 'w'}, kZero, kZero, kOne, kOne})},
      {"a path with an undecodable byte travels as a lone surrogate",
       request::Extract{std::filesystem::path(std::string("x\xFF"))},
       {0x00, 0x02, 'x', 0xFF, 0xB9, 0x03}},
  };
  for (const RequestRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(encode_worker_request(row.value), row.bytes);
    auto back = decode_worker_request(row.bytes);
    // Must be an ASSERT: the next line dereferences the result, which is only valid when it holds
    // a value.
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(*back, row.value);
  }
}

struct ResponseRow {
  const char* name;
  WorkerResponse value;
  Bytes bytes;
};

TEST(WorkerProtocol, RepliesEncodeToExactBytesAndBack) {
  // In the first row the info part reads 0x01 0x01 'A' for a present one-letter string, 0x01 0x02
  // for a present number 1 (zigzag doubles it), and 0x00 for the absent last field. An optional
  // therefore costs one byte when absent and a leading 0x01 when present.
  const ResponseRow rows[] = {
      {"extracted",
       response::Extracted{2,
                           {ExtractedPage{1, "t", true, true}},
                           false,
                           PdfInfo{"A", 1, std::nullopt},
                           {OutlineEntry{"T", 2, 1}},
                           {PageRegions{1, {}}},
                           "ab"},
       {0x00, 0x02, 0x01, 0x01, 0x01, 't', 0x01, 0x01, 0x00, 0x01, 0x01, 'A', 0x01, 0x02, 0x00, 0x01, 0x01, 'T', 0x02,
        0x01, 0x01, 0x01, 0x00, 0x02, 'a', 'b'}},
      {"info, every field absent", response::Info{{PdfInfo{}}}, {0x01, 0x01, 0x00, 0x00, 0x00}},
      {"info, created -1 is the byte 1", response::Info{{PdfInfo{std::nullopt, -1, std::nullopt}}},
       {0x01, 0x01, 0x00, 0x01, 0x01, 0x00}},
      {"embedded", response::Embedded{{{1.0f}, {}}}, cat({{0x02, 0x02, 0x01}, kOne, {0x00}})},
      {"reranked", response::Reranked{{0.5f}}, cat({{0x03, 0x01}, kHalf})},
      {"ocr done", response::OcrDone{{OcrPageOutput{3, "x", {}}}}, {0x04, 0x01, 0x03, 0x01, 'x', 0x00}},
      {"figures", response::Figures{{PageFigures{1, {FigureBox{"table", {0, 0, 1, 1}, 0.5f, ""}}}}},
       cat({{0x05, 0x01, 0x01, 0x01, 0x05, 't', 'a', 'b', 'l', 'e'}, kZero, kZero, kOne, kOne, kHalf, {0x00}})},
      {"outline, a depth of 0x80 is one raw byte", response::Outline{{OutlineEntry{"", 1, 0x80}}},
       {0x06, 0x01, 0x00, 0x01, 0x80}},
      {"words, empty", response::Words{}, {0x07, 0x00}},
      {"rendered", response::Rendered{1, 1, 2.0f, 1.0f, {1, 2, 3, 4}, {}, 5},
       cat({{0x08, 0x01, 0x01}, kTwo, kOne, {0x04, 0x01, 0x02, 0x03, 0x04, 0x00, 0x05}})},
      {"error", response::Error{"no", true, false}, {0x09, 0x02, 'n', 'o', 0x01, 0x00}},
  };
  for (const ResponseRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(encode_worker_response(row.value), row.bytes);
    auto back = decode_worker_response(row.bytes);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(*back, row.value);
  }
}

// Zigzag maps n >= 0 to 2n and n < 0 to -2n - 1, so small negatives stay short. The rows straddle
// the one-byte limit: -64 becomes 127 and fits in 0x7F, while 64 becomes 128 and needs 0x80 0x01.
TEST(WorkerProtocol, SignedIntegersZigzag) {
  const struct {
    std::int64_t value;
    Bytes bytes;
  } rows[] = {{0, {0x00}}, {-1, {0x01}}, {1, {0x02}}, {-2, {0x03}}, {63, {0x7E}}, {-64, {0x7F}}, {64, {0x80, 0x01}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    const WorkerResponse value = response::Info{{PdfInfo{std::nullopt, row.value, std::nullopt}}};
    // Around the number under test: the reply tag, a count of one, an absent first field, the
    // presence byte, then the absent last field.
    const Bytes expected = cat({{0x01, 0x01, 0x00, 0x01}, row.bytes, {0x00}});
    EXPECT_EQ(encode_worker_response(value), expected);
    auto back = decode_worker_response(expected);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, value);
  }
}

// Bytes that decode to a value although no writer produces them.
TEST(WorkerProtocol, LenientFormsDecode) {
  {
    // The tag is itself read as a varint: 0x80 adds seven zero bits and asks for another byte, and
    // 0x00 ends it.
    SCOPED_TRACE("a tag of 0x80 0x00 reads as 0");
    auto req = decode_worker_request(Bytes{0x80, 0x00, 0x01, 'a'});
    ASSERT_TRUE(req.has_value());
    EXPECT_EQ(*req, WorkerRequest(request::Extract{"a"}));
  }
  {
    SCOPED_TRACE("bytes after a complete Words reply are ignored");
    auto resp = decode_worker_response(Bytes{0x07, 0x00, 0xFF, 0xFF, 0x42});
    ASSERT_TRUE(resp.has_value());
    EXPECT_EQ(*resp, WorkerResponse(response::Words{}));
  }
  {
    // Four bytes carry 28 bits, so the fifth may add only four more, 0x0F at most. A fifth byte of
    // 0x10 is rejected in the malformed table.
    SCOPED_TRACE("the widest accepted 32-bit varint");
    auto req = decode_worker_request(Bytes{0x07, 0x01, 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
    ASSERT_TRUE(req.has_value());
    EXPECT_EQ(std::get<request::Words>(*req).page, 0xFFFFFFFFu);
  }
}

// A body that must fail to decode. The flag picks which decoder gets it, since the same bytes can
// mean different things as a request and as a reply.
struct MalformedRow {
  const char* name;
  bool is_request;
  Bytes bytes;
  DecodeErrorKind kind;
  const char* message;  // nullptr: not checked
};

TEST(WorkerProtocol, MalformedBodiesGiveDecodeErrors) {
  // The varint rows sit one past the limit of each width: nine bytes hold 63 bits, so a tenth may
  // be at most 1, and two bytes hold 14, so the third byte of a 16-bit unit may be at most 3. In
  // the 1,000,000 row, 0x01 0x02 is a complete one-unit path, then 0x03 promises three units and
  // the body ends. The UTF-8 row has length 1, so the lead byte 0xC3 stands alone and the zeros
  // after it belong to the flags.
  const MalformedRow rows[] = {
      {"empty request body", true, {}, DecodeErrorKind::EndOfBody, "Hit the end of buffer, expected more data"},
      {"empty reply body", false, {}, DecodeErrorKind::EndOfBody, "Hit the end of buffer, expected more data"},
      {"request tag 9", true, {0x09}, DecodeErrorKind::Tag, nullptr},
      {"reply tag 10", false, {0x0A}, DecodeErrorKind::Tag, nullptr},
      {"embed with profile tag 2", true, {0x04, 0x02, 0x00, 0x00, 0x00}, DecodeErrorKind::Tag, nullptr},
      {"rerank with profile tag 2", true, {0x05, 0x02, 0x00, 0x00, 0x00}, DecodeErrorKind::Tag, nullptr},
      {"32-bit varint whose fifth byte is 16", true, {0x80, 0x80, 0x80, 0x80, 0x10}, DecodeErrorKind::Varint,
       nullptr},
      {"64-bit count whose tenth byte is 2", true, {0x03, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02},
       DecodeErrorKind::Varint, nullptr},
      {"16-bit path unit whose third byte is 4", true, {0x00, 0x01, 0xFF, 0xFF, 0x04}, DecodeErrorKind::Varint,
       nullptr},
      {"a count of 1,000,000 followed by three bytes", true, {0x03, 0xC0, 0x84, 0x3D, 0x01, 0x02, 0x03},
       DecodeErrorKind::EndOfBody, "Hit the end of buffer, expected more data"},
      {"rgba count beyond the body", false, cat({{0x08, 0x01, 0x01}, kOne, kOne, {0xFF, 0xFF, 0x03, 0x01}}),
       DecodeErrorKind::EndOfBody, nullptr},
      {"bool byte 2", false, {0x09, 0x00, 0x02, 0x00}, DecodeErrorKind::Bool, "Found a bool that wasn't 0 or 1"},
      {"optional byte 2", false, {0x01, 0x01, 0x02}, DecodeErrorKind::Optional, nullptr},
      {"string that is not UTF-8", false, {0x09, 0x01, 0xC3, 0x00, 0x00}, DecodeErrorKind::Utf8,
       "Tried to parse invalid utf-8"},
      {"string longer than the body", false, {0x09, 0x05, 'a'}, DecodeErrorKind::EndOfBody, nullptr},
      {"float cut short", false, {0x03, 0x01, 0x00, 0x00}, DecodeErrorKind::EndOfBody, nullptr},
      {"path cut short", true, {0x06, 0x03, 'a'}, DecodeErrorKind::EndOfBody, nullptr},
  };
  for (const MalformedRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Declared outside the branches because the two decoders return different result types; only
    // the error is common to both.
    DecodeError err{};
    if (row.is_request) {
      auto r = decode_worker_request(row.bytes);
      ASSERT_FALSE(r.has_value());
      err = r.error();
    } else {
      auto r = decode_worker_response(row.bytes);
      ASSERT_FALSE(r.has_value());
      err = r.error();
    }
    EXPECT_EQ(err.kind, row.kind);
    EXPECT_FALSE(err.message.empty());
    if (row.message) {
      EXPECT_EQ(err.message, row.message);
    }
  }
}

// Default-constructed requests are enough here, as the label follows from the alternative held.
// The comparison is of the text, not of the pointers.
TEST(WorkerProtocol, RequestLabels) {
  const std::pair<WorkerRequest, const char*> rows[] = {
      {request::Extract{}, "extract"},   {request::Ocr{}, "ocr"},        {request::Render{}, "render"},
      {request::ReadInfo{}, "read-info"}, {request::Embed{}, "embed"},    {request::Rerank{}, "rerank"},
      {request::Outline{}, "outline"},   {request::Words{}, "words"},    {request::Figures{}, "figures"},
  };
  for (const auto& [req, label] : rows) EXPECT_STREQ(request_label(req), label);
}

// --- frames over a real pipe ------------------------------------------------

class Pipe {
 public:
  // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
  // constructor. If the call fails, both descriptors stay -1 and the destructor closes nothing.
  Pipe() { EXPECT_EQ(::pipe2(fds_, O_CLOEXEC), 0); }
  ~Pipe() {
    close_write();
    if (fds_[0] >= 0) ::close(fds_[0]);
  }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  // Makes a single blocking write, so a test that calls it before reading on the same thread must
  // keep the data within the pipe's capacity. Empty data passes, as a write of zero bytes returns
  // 0.
  void write(const Bytes& b) { ASSERT_EQ(::write(fds_[1], b.data(), b.size()), static_cast<ssize_t>(b.size())); }
  // May be called more than once: the -1 turns later calls, including the destructor's, into
  // no-ops, so a descriptor number reused elsewhere is not closed by mistake.
  void close_write() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

// Builds the length prefix by shifts, so the result does not depend on the host's byte order: 5
// gives 0x05 0x00 0x00 0x00.
Bytes le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

TEST(WorkerFrames, WriteThenReadRoundTrips) {
  // 70000 bytes exceed the usual 64 KiB pipe buffer on Linux, so that frame cannot be written in
  // full until someone reads; hence the writer thread.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{70000}}) {
    SCOPED_TRACE(size);
    Pipe pipe;
    Bytes body(size);
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<std::uint8_t>(i * 7);
    std::thread writer([&] { ASSERT_TRUE(write_worker_frame(pipe.write_end(), body).has_value()); });
    auto got = read_worker_frame(pipe.read_end());
    // Joined before any assertion can return: destroying a joinable thread ends the program, and
    // the lambda refers to the pipe and the body on this stack.
    writer.join();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, body);
  }
}

struct FrameReadRow {
  const char* name;
  Bytes stream;
  std::optional<FrameErrorKind> error;  // none: a frame is read
  const char* message;
  std::size_t left_unread;  // bytes still in the pipe afterwards
};

TEST(WorkerFrames, ReadingChecksTheLengthBeforeTheBody) {
  // The limit is inclusive. For 1 GiB the three body bytes are consumed before the stream ends,
  // leaving 0; for one byte more, only the four length bytes are taken and 3 remain.
  const FrameReadRow rows[] = {
      {"length of exactly 1 GiB is accepted; the body is then read", cat({le32(1u << 30), {1, 2, 3}}),
       FrameErrorKind::EndOfStream, nullptr, 0},
      {"one byte more is refused before any body byte is read", cat({le32((1u << 30) + 1), {1, 2, 3}}),
       FrameErrorKind::TooLarge, "worker frame of 1073741825 bytes exceeds 1073741824", 3},
      {"stream ends inside the length", {0x05, 0x00}, FrameErrorKind::EndOfStream, nullptr, 0},
      {"stream ends inside the body", cat({le32(5), {1, 2}}), FrameErrorKind::EndOfStream, nullptr, 0},
      {"empty stream", {}, FrameErrorKind::EndOfStream, nullptr, 0},
      {"empty body", le32(0), std::nullopt, nullptr, 0},
  };
  for (const FrameReadRow& row : rows) {
    SCOPED_TRACE(row.name);
    Pipe pipe;
    pipe.write(row.stream);
    // Without this the rows that end early would block the reader instead of ending the stream,
    // and so would the final read of an empty pipe.
    pipe.close_write();
    auto got = read_worker_frame(pipe.read_end());
    if (!row.error) {
      ASSERT_TRUE(got.has_value());
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().kind, *row.error);
      if (row.message) {
        EXPECT_EQ(got.error().message, row.message);
      }
    }
    std::uint8_t rest[16];
    // At the end of the stream read returns 0. A failing read's -1 would turn into a huge unsigned
    // number and not match the row.
    EXPECT_EQ(static_cast<std::size_t>(::read(pipe.read_end(), rest, sizeof rest)), row.left_unread);
  }
}

TEST(WorkerFrames, WritingOverTheLimitWritesNothing) {
  // Address space only: the writer must refuse on the length alone.
  const std::size_t size = (std::size_t{1} << 30) + 1;
  // With PROT_NONE no byte of the region can be read, so a writer that looked at the body in its
  // own code would fault, and no memory is committed for the size.
  void* region = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  Pipe pipe;
  auto r = write_worker_frame(pipe.write_end(), std::span<const std::uint8_t>(static_cast<std::uint8_t*>(region), size));
  ::munmap(region, size);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, FrameErrorKind::TooLarge);
  EXPECT_EQ(r.error().message, "worker frame of 1073741825 bytes exceeds 1073741824");
  // Closing first makes the read below return 0 at once if the pipe is empty. A length prefix
  // written before the refusal would make it return 1.
  pipe.close_write();
  std::uint8_t b;
  EXPECT_EQ(::read(pipe.read_end(), &b, 1), 0);
}

}  // namespace
}  // namespace marl_core::worker
