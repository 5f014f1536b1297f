/*
 * Encodes and decodes the basic values from which records are built. The writer appends to its
 * output buffer; the reader moves a position forward through a byte span and checks the bytes left
 * before using them. Integers are varints with the low seven bits first, except for single raw
 * bytes, and floats take four bytes, lowest first. A failed read can leave the position inside a
 * value, so decoding should stop at the first error.
 */
#include "records/wire.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "paths/path_key.h"
#include "text/utf8.h"

namespace marl_core::records {

DecodeError decode_error(DecodeErrorKind kind) {
  switch (kind) {
    case DecodeErrorKind::EndOfBody:
      return {kind, "Hit the end of buffer, expected more data"};
    case DecodeErrorKind::Varint:
      return {kind, "Varint is longer than its widest form"};
    case DecodeErrorKind::Bool:
      return {kind, "Found a bool that wasn't 0 or 1"};
    case DecodeErrorKind::Utf8:
      return {kind, "Tried to parse invalid utf-8"};
    case DecodeErrorKind::Optional:
      return {kind, "Found an Option discriminant that wasn't 0 or 1"};
    case DecodeErrorKind::Tag:
      return {kind, "Unknown kind tag in worker message"};
  }
  // Reached only by a kind without a case above, so that every path returns an error value.
  return {kind, "decode error"};
}

// Seven bits per byte, with the top bit set while more follow. 300 becomes 0xAC 0x02: the low bits
// 0x2C with 0x80 added, then 300 >> 7 = 2. Zero still writes one byte.
void WireWriter::varint(std::uint64_t v) {
  while (v >= 0x80) {
    out_.push_back(static_cast<std::uint8_t>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out_.push_back(static_cast<std::uint8_t>(v));
}

void WireWriter::f32(float v) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  // Shifting fixes the byte order whatever the host uses: 0.5f has the bits 0x3F000000 and is
  // written 00 00 00 3F.
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void WireWriter::string(std::string_view s) {
  // The length counts bytes, not characters. UTF-8 is not checked here, but the reader rejects
  // text that is not valid.
  varint(s.size());
  out_.insert(out_.end(), s.begin(), s.end());
}

void WireWriter::path(const std::filesystem::path& p) {
  const std::u16string units = paths::path_to_utf16(p);
  // The count is in UTF-16 units, and each unit then takes one to three bytes as a varint.
  varint(units.size());
  for (char16_t u : units) varint(u);
}

// `last_max` bounds the final byte so that the value cannot exceed its type. For 32 bits, four
// bytes carry 28 bits and the fifth has room for 4, hence 15; for 16 bits 2 remain, hence 3; for
// 64 bits one remains, hence 1.
Decoded<std::uint64_t> WireReader::varint(int max_bytes, std::uint8_t last_max) {
  std::uint64_t value = 0;
  for (int i = 0;; ++i) {
    if (pos_ >= data_.size()) return std::unexpected(decode_error(DecodeErrorKind::EndOfBody));
    const std::uint8_t b = data_[pos_++];
    if (i == max_bytes - 1) {
      // The limits passed in are all below 0x80, so a continuation bit in the final byte fails
      // here too, and the loop cannot run past max_bytes.
      if (b > last_max) return std::unexpected(decode_error(DecodeErrorKind::Varint));
      value |= static_cast<std::uint64_t>(b) << (7 * i);
      return value;
    }
    value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) return value;
  }
}

Decoded<std::uint8_t> WireReader::u8() {
  if (pos_ >= data_.size()) return std::unexpected(decode_error(DecodeErrorKind::EndOfBody));
  return data_[pos_++];
}

Decoded<std::uint16_t> WireReader::u16() {
  auto v = varint(3, 3);
  if (!v) return std::unexpected(v.error());
  return static_cast<std::uint16_t>(*v);
}

Decoded<std::uint32_t> WireReader::u32() {
  auto v = varint(5, 15);
  if (!v) return std::unexpected(v.error());
  return static_cast<std::uint32_t>(*v);
}

Decoded<std::uint64_t> WireReader::u64() { return varint(10, 1); }

Decoded<std::int64_t> WireReader::i64() {
  auto v = u64();
  if (!v) return std::unexpected(v.error());
  const std::uint64_t u = *v;
  // Undoes zigzag coding, which keeps small negative numbers short: 1 gives 0 ^ all ones = -1, and
  // 2 gives 1 ^ 0 = 1.
  return static_cast<std::int64_t>((u >> 1) ^ (0 - (u & 1)));
}

Decoded<float> WireReader::f32() {
  // Checked once for all four bytes, so a short buffer fails without moving the position.
  if (remaining() < 4) return std::unexpected(decode_error(DecodeErrorKind::EndOfBody));
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(data_[pos_ + i]) << (8 * i);
  pos_ += 4;
  return std::bit_cast<float>(bits);
}

Decoded<bool> WireReader::boolean() {
  auto b = u8();
  if (!b) return std::unexpected(b.error());
  if (*b > 1) return std::unexpected(decode_error(DecodeErrorKind::Bool));
  return *b == 1;
}

// Same bytes as boolean() but a different error kind, which tells a damaged optional from a
// damaged flag.
Decoded<bool> WireReader::presence() {
  auto b = u8();
  if (!b) return std::unexpected(b.error());
  if (*b > 1) return std::unexpected(decode_error(DecodeErrorKind::Optional));
  return *b == 1;
}

Decoded<std::span<const std::uint8_t>> WireReader::raw(std::size_t n) {
  // Comparing with what remains avoids the sum pos_ + n, which could overflow. The result is a
  // view into the input, not a copy.
  if (remaining() < n) return std::unexpected(decode_error(DecodeErrorKind::EndOfBody));
  auto s = data_.subspan(pos_, n);
  pos_ += n;
  return s;
}

Decoded<std::string> WireReader::string() {
  auto len = count();
  if (!len) return std::unexpected(len.error());
  // Compares in 64 bits before the length is narrowed to size_t, and guarantees that raw()
  // succeeds, so its result is used without a check.
  if (*len > remaining()) return std::unexpected(decode_error(DecodeErrorKind::EndOfBody));
  auto bytes = raw(static_cast<std::size_t>(*len));
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!text::is_valid_utf8(text)) return std::unexpected(decode_error(DecodeErrorKind::Utf8));
  return std::string(text);
}

Decoded<std::filesystem::path> WireReader::path() {
  auto n = count();
  if (!n) return std::unexpected(n.error());
  std::u16string units;
  units.reserve(reserve_hint(*n, sizeof(char16_t)));
  for (std::uint64_t i = 0; i < *n; ++i) {
    auto u = u16();
    if (!u) return std::unexpected(u.error());
    units.push_back(static_cast<char16_t>(*u));
  }
  return paths::path_from_utf16(units);
}

std::size_t WireReader::reserve_hint(std::uint64_t count, std::size_t element_size) const {
  // When each element takes at least one byte, a count above the bytes left cannot be met, so
  // nothing is reserved and decoding later runs into the end. Otherwise about 1 MiB is reserved at
  // most, or 65536 elements of 16 bytes; longer lists still decode, with the vector growing as
  // needed.
  if (count > remaining()) return 0;
  const std::size_t cap = (std::size_t{1} << 20) / std::max<std::size_t>(element_size, 1);
  return static_cast<std::size_t>(std::min<std::uint64_t>(count, cap));
}

}  // namespace marl_core::records
