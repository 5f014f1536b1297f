#pragma once

// The compact encoding shared by the worker protocol and the two record lists
// the index stores: LEB128 varints, zigzag signed integers, little-endian
// floats, length-prefixed UTF-8 strings, counted sequences. Writer and reader
// share one schema, so there are no field names, lengths or versions.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marl_core::records {

using Bytes = std::vector<std::uint8_t>;

enum class DecodeErrorKind {
  EndOfBody,
  Varint,
  Bool,
  Utf8,
  Optional,
  Tag,
};

struct DecodeError {
  DecodeErrorKind kind;
  std::string message;
};

template <typename T>
using Decoded = std::expected<T, DecodeError>;

DecodeError decode_error(DecodeErrorKind kind);

class WireWriter {
 public:
  explicit WireWriter(Bytes& out) : out_(out) {}

  void u8(std::uint8_t v) { out_.push_back(v); }
  void varint(std::uint64_t v);
  void i64(std::int64_t v) {
    varint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
  }
  void f32(float v);
  void boolean(bool v) { u8(v ? 1 : 0); }
  void string(std::string_view s);
  void raw(std::span<const std::uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  // A path as its UTF-16 code units (surrogate-escaped on Linux, see
  // paths/path_key.h), each as a 16-bit varint.
  void path(const std::filesystem::path& p);

 private:
  Bytes& out_;
};

class WireReader {
 public:
  explicit WireReader(std::span<const std::uint8_t> body) : data_(body) {}

  std::size_t remaining() const { return data_.size() - pos_; }

  Decoded<std::uint8_t> u8();
  Decoded<std::uint16_t> u16();
  Decoded<std::uint32_t> u32();
  Decoded<std::uint64_t> u64();
  // Lengths and counts are 64-bit varints.
  Decoded<std::uint64_t> count() { return u64(); }
  Decoded<std::int64_t> i64();
  Decoded<float> f32();
  Decoded<bool> boolean();
  // The presence byte of an optional value.
  Decoded<bool> presence();
  Decoded<std::string> string();
  Decoded<std::span<const std::uint8_t>> raw(std::size_t n);
  Decoded<std::filesystem::path> path();

  // How many elements a sequence of `count` may reserve ahead: nothing when
  // the count exceeds the bytes left, else at most `count` elements and at
  // most 1 MiB of them. A hostile count never costs more memory than the
  // frame's own bytes.
  std::size_t reserve_hint(std::uint64_t count, std::size_t element_size) const;

 private:
  Decoded<std::uint64_t> varint(int max_bytes, std::uint8_t last_max);

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace marl_core::records
