/*
 * Parses the update manifest, a JSON text, into a Latest in one pass from front to back. The typed
 * read methods build the known fields, while skip_value checks and drops the values of unknown
 * keys; each leaves the position right after what it consumed, where the next one starts. Errors
 * in the text are thrown as ParseFailure with the position reached, and parse_latest turns them
 * into an UpdateError. Both records may also be written as arrays with their fields in a fixed
 * order.
 */
#include "update/manifest.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "text/utf8.h"

namespace marl_core::update {
namespace {

// Thrown by Reader::fail and caught in parse_latest, so it does not leave this file.
struct ParseFailure {
  std::string message;
  size_t line;
  size_t column;
};

// A strict JSON reader that maps the manifest's two records directly and
// tracks line and column (1-based, in bytes) for its failure texts.
class Reader {
 public:
  // Keeps only a view, so the text must outlive the Reader.
  explicit Reader(std::string_view text) : s_(text) {}

  // Only white space may follow the top-level value; anything else is reported at its first byte.
  Latest read_document() {
    Latest latest = read_latest();
    skip_ws();
    if (pos_ < s_.size()) fail("trailing characters", true);
    return latest;
  }

 private:
  // peek_kind judges by the first byte alone; read_number may later turn an Unsigned or Negative
  // into a Float.
  enum class Kind { String, Unsigned, Negative, Float, Bool, Null, Object, Array };

  [[noreturn]] void fail(const std::string& message, bool at_next = false) {
    // A failure found on the next, unread byte points at that byte.
    if (at_next && pos_ < s_.size()) {
      advance();
    }
    throw ParseFailure{message, line_, column_};
  }

  // The one place that moves pos_, which keeps line and column in step with it. The caller must
  // have checked that a byte is left. After a line break the column is 0, so the next byte becomes
  // column 1.
  void advance() {
    if (s_[pos_] == '\n') {
      ++line_;
      column_ = 0;
    } else {
      ++column_;
    }
    ++pos_;
  }

  void skip_ws() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) {
      advance();
    }
  }

  // The next non-white-space byte, or 0 at the end of the input.
  char peek() {
    skip_ws();
    return pos_ < s_.size() ? s_[pos_] : '\0';
  }

  // Consumes white space but nothing of the value. A 't' or 'n' only promises a literal;
  // expect_literal checks the remaining letters.
  Kind peek_kind(const char* eof_message) {
    switch (peek()) {
      case '\0': fail(eof_message);
      case '"': return Kind::String;
      case '{': return Kind::Object;
      case '[': return Kind::Array;
      case 't':
      case 'f': return Kind::Bool;
      case 'n': return Kind::Null;
      case '-': return Kind::Negative;
      default:
        if (s_[pos_] >= '0' && s_[pos_] <= '9') return Kind::Unsigned;
        fail("expected value", true);
    }
  }

  // "nul" at the end of the input is an EOF error, while "nulx" is reported at the x. What follows
  // the word is left to the caller, so "truex" fails when a comma or closing bracket is looked
  // for.
  void expect_literal(std::string_view word) {
    for (char ch : word) {
      if (pos_ >= s_.size()) fail("EOF while parsing a value");
      if (s_[pos_] != ch) fail("expected ident", true);
      advance();
    }
  }

  // Reads a JSON number; returns its text and what kind of number it is.
  std::pair<std::string, Kind> read_number() {
    // The caller has already seen a digit or a minus sign here, so the first access is in range.
    size_t start = pos_;
    bool negative = false;
    bool fractional = false;
    if (s_[pos_] == '-') {
      negative = true;
      advance();
    }
    auto digit = [&] { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; };
    // At the end of the input there is no offending byte to count, so the position is moved only
    // when one is left.
    if (!digit()) fail("invalid number", pos_ < s_.size());
    if (s_[pos_] == '0') {
      advance();
      // JSON allows no leading zeros: in "012" the 0 is taken and the 1 is reported as the error.
      if (digit()) fail("invalid number", true);
    } else {
      while (digit()) advance();
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
      fractional = true;
      advance();
      if (!digit()) fail("invalid number", pos_ < s_.size());
      while (digit()) advance();
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      // An exponent alone makes the number a Float, even for a whole value such as 1e3, so
      // read_u64 refuses it.
      fractional = true;
      advance();
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) advance();
      if (!digit()) fail("invalid number", pos_ < s_.size());
      while (digit()) advance();
    }
    std::string text(s_.substr(start, pos_ - start));
    if (fractional) return {text, Kind::Float};
    if (negative) {
      std::int64_t v = 0;
      auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      return {text, ec == std::errc() ? Kind::Negative : Kind::Float};
    }
    // An integer that does not fit is classed as Float instead of being cut off:
    // 18446744073709551615 is still Unsigned, one more is not.
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return {text, ec == std::errc() ? Kind::Unsigned : Kind::Float};
  }

  // Reads exactly four digits, with 16 marking a byte that is no hex digit. For "20AC" the value
  // goes 2, 32, 522, 8364, which is 0x20AC.
  unsigned read_hex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= s_.size()) fail("EOF while parsing a string");
      char ch = s_[pos_];
      unsigned d = (ch >= '0' && ch <= '9')   ? unsigned(ch - '0')
                   : (ch >= 'a' && ch <= 'f') ? unsigned(ch - 'a' + 10)
                   : (ch >= 'A' && ch <= 'F') ? unsigned(ch - 'A' + 10)
                                              : 16u;
      if (d == 16) fail("invalid escape", true);
      value = value * 16 + d;
      advance();
    }
    return value;
  }

  // Reads a string; the opening quote is the next byte. The input has been
  // checked to be UTF-8, so raw bytes are copied as they are.
  std::string read_string() {
    advance();  // opening quote
    std::string out;
    while (true) {
      if (pos_ >= s_.size()) fail("EOF while parsing a string");
      char ch = s_[pos_];
      if (ch == '"') {
        advance();
        return out;
      }
      // The cast matters where char is signed: bytes from 0x80 up would be negative there, and
      // UTF-8 text would be refused as control characters.
      if (static_cast<unsigned char>(ch) < 0x20) {
        fail("control character (\\u0000-\\u001F) found while parsing a string", true);
      }
      if (ch != '\\') {
        out += ch;
        advance();
        continue;
      }
      advance();
      if (pos_ >= s_.size()) fail("EOF while parsing a string");
      char esc = s_[pos_];
      // The escape letter is consumed before the switch, so the failure in the default branch
      // already points at it.
      advance();
      switch (esc) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          char32_t c = read_hex4();
          // Code points beyond 0xFFFF come as two escapes, a high half and then a low one. A low
          // half in first place has no partner and is refused.
          if (c >= 0xDC00 && c <= 0xDFFF) fail("lone leading surrogate in hex escape");
          if (c >= 0xD800 && c <= 0xDBFF) {
            // Both bytes of the second escape are checked before either is consumed, and the
            // length test keeps the look-ahead inside the text.
            if (pos_ + 1 >= s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u') {
              fail("unexpected end of hex escape");
            }
            advance();
            advance();
            char32_t low = read_hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape");
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          }
          text::append_utf8(out, c);
          break;
        }
        default:
          fail("invalid escape");
      }
    }
  }

  // Skips any value, checking its syntax.
  void skip_value() {
    // Even an ignored value must be valid JSON, so a syntax error under an unknown key still fails
    // the whole manifest.
    switch (peek_kind("EOF while parsing a value")) {
      case Kind::String: read_string(); return;
      case Kind::Bool: expect_literal(s_[pos_] == 't' ? "true" : "false"); return;
      case Kind::Null: expect_literal("null"); return;
      case Kind::Object: {
        advance();
        // The empty object needs its own exit, because read_key insists on a quote.
        if (peek() == '}') {
          advance();
          return;
        }
        while (true) {
          read_key();
          skip_value();
          if (!after_member('}')) return;
        }
      }
      case Kind::Array: {
        advance();
        // Likewise for "[]": skip_value would reject the closing bracket as a value.
        if (peek() == ']') {
          advance();
          return;
        }
        while (true) {
          skip_value();
          if (!after_element()) return;
        }
      }
      default: read_number(); return;
    }
  }

  // Consumes the value and describes it for an "invalid type" text.
  std::string describe_value() {
    // The value is read to its end, so a failure reported afterwards points behind it.
    Kind kind = peek_kind("EOF while parsing a value");
    switch (kind) {
      case Kind::String: return fmt::format("string \"{}\"", read_string());
      case Kind::Bool: {
        bool t = s_[pos_] == 't';
        expect_literal(t ? "true" : "false");
        return fmt::format("boolean `{}`", t ? "true" : "false");
      }
      case Kind::Null: expect_literal("null"); return "null";
      case Kind::Object: skip_value(); return "map";
      case Kind::Array: skip_value(); return "sequence";
      default: {
        auto [text, k] = read_number();
        return fmt::format("{} `{}`", k == Kind::Float ? "floating point" : "integer", text);
      }
    }
  }

  // A syntax error inside the wrong value is thrown first and hides the type error. Otherwise a
  // size given as "5" in quotes yields: invalid type: string "5", expected u64.
  [[noreturn]] void fail_type(const std::string& expected) {
    std::string got = describe_value();
    fail(fmt::format("invalid type: {}, expected {}", got, expected));
  }

  // Reads `"key":` inside an object.
  std::string read_key() {
    // Leaves the position right after the colon; white space before the value is skipped by
    // whoever reads it.
    char ch = peek();
    if (ch == '\0') fail("EOF while parsing an object");
    if (ch != '"') fail("key must be a string", true);
    std::string key = read_string();
    char colon = peek();
    if (colon == '\0') fail("EOF while parsing an object");
    if (colon != ':') fail("expected `:`", true);
    advance();
    return key;
  }

  // After a member: true when another member follows, false at the end.
  bool after_member(char) {
    // The comma is consumed but the byte after it only looked at, so read_key still finds its
    // opening quote. A closing brace right after a comma is an error.
    char ch = peek();
    if (ch == '\0') fail("EOF while parsing an object");
    if (ch == ',') {
      advance();
      char next = peek();
      if (next == '}') fail("trailing comma", true);
      return true;
    }
    if (ch == '}') {
      advance();
      return false;
    }
    fail("expected `,` or `}`", true);
  }

  // The counterpart for arrays: true leaves the position before the next element, false right
  // after the closing bracket.
  bool after_element() {
    char ch = peek();
    if (ch == '\0') fail("EOF while parsing a list");
    if (ch == ',') {
      advance();
      if (peek() == ']') fail("trailing comma", true);
      return true;
    }
    if (ch == ']') {
      advance();
      return false;
    }
    fail("expected `,` or `]`", true);
  }

  std::string read_string_value() {
    if (peek_kind("EOF while parsing a value") != Kind::String) fail_type("a string");
    return read_string();
  }

  // Only a literal null becomes nullopt; an empty string is kept as a value, and other types fail
  // as they do in read_string_value.
  std::optional<std::string> read_optional_string() {
    if (peek_kind("EOF while parsing a value") == Kind::Null) {
      expect_literal("null");
      return std::nullopt;
    }
    return read_string_value();
  }

  std::uint64_t read_u64() {
    Kind kind = peek_kind("EOF while parsing a value");
    if (kind == Kind::Unsigned || kind == Kind::Negative) {
      // `kind` came from the first byte only; `k` is what the number turned out to be, such as
      // Float for 1.5 or for a value too large.
      auto [text, k] = read_number();
      // stoull cannot overflow here, since read_number returns Unsigned only after the same text
      // has fitted into 64 bits.
      if (k == Kind::Unsigned) return std::stoull(text);
      if (k == Kind::Negative) fail(fmt::format("invalid value: integer `{}`, expected u64", text));
      fail(fmt::format("invalid type: floating point `{}`, expected u64", text));
    }
    fail_type("u64");
  }

  // Walks an object's members; `on_key` returns false for keys it ignores.
  template <typename OnKey>
  void read_object_members(OnKey&& on_key) {
    // `on_key` must consume the value when it returns true and leave it untouched when it returns
    // false; otherwise the next read starts in the wrong place. Repeated keys are its business
    // too, so unknown ones may repeat.
    advance();  // {
    if (peek() == '}') {
      advance();
      return;
    }
    while (true) {
      std::string key = read_key();
      if (!on_key(key)) skip_value();
      if (!after_member('}')) return;
    }
  }

  Artifact read_artifact() {
    Artifact a;
    Kind kind = peek_kind("EOF while parsing a value");
    if (kind == Kind::Object) {
      bool has_size = false, has_sha = false, has_version = false, has_name = false;
      // Called before the value is read, so a repeated key fails even when its second value is the
      // same.
      auto once = [&](bool& seen, const std::string& key) {
        if (seen) fail(fmt::format("duplicate field `{}`", key));
        seen = true;
      };
      read_object_members([&](const std::string& key) {
        if (key == "size") {
          once(has_size, key);
          a.size = read_u64();
        } else if (key == "sha256") {
          once(has_sha, key);
          a.sha256 = read_string_value();
        } else if (key == "version") {
          once(has_version, key);
          a.version = read_optional_string();
        } else if (key == "name") {
          once(has_name, key);
          a.name = read_optional_string();
        } else {
          return false;
        }
        return true;
      });
      // Can be decided only after the closing brace, because members may come in any order. Only
      // these two are required; a missing version or name leaves the field as Artifact sets it.
      if (!has_size) fail("missing field `size`");
      if (!has_sha) fail("missing field `sha256`");
      return a;
    }
    if (kind == Kind::Array) {
      // The array form carries no names, so the position decides: size, sha256, version, name.
      constexpr const char* kExpect = "struct Artifact with 4 elements";
      advance();
      size_t count = 0;
      if (peek() == ']') {
        advance();
        fail(fmt::format("invalid length 0, expected {}", kExpect));
      }
      while (true) {
        switch (count) {
          case 0: a.size = read_u64(); break;
          case 1: a.sha256 = read_string_value(); break;
          case 2: a.version = read_optional_string(); break;
          case 3: a.name = read_optional_string(); break;
          default: fail("trailing characters", true);
        }
        ++count;
        if (!after_element()) break;
        // A comma after the fourth element is already too much, whatever value would follow it.
        if (count == 4) fail("trailing characters", true);
      }
      // "[5]" ends with a count of 1 and fails; from two elements on, the optional fields may be
      // left out.
      if (count < 2) fail(fmt::format("invalid length {}, expected {}", count, kExpect));
      return a;
    }
    fail_type("struct Artifact");
  }

  // Platform names are not checked here, so an entry for an unknown platform is kept, but its
  // artifact must still be well formed.
  std::map<std::string, Artifact> read_files() {
    std::map<std::string, Artifact> files;
    if (peek_kind("EOF while parsing a value") != Kind::Object) fail_type("a map");
    advance();
    if (peek() == '}') {
      advance();
      return files;
    }
    while (true) {
      std::string key = read_key();
      // A platform given twice keeps its later entry.
      files[key] = read_artifact();
      if (!after_member('}')) return files;
    }
  }

  // Only the version is required. Without "files" the map stays empty, which is not an error at
  // this level.
  Latest read_latest() {
    Latest latest;
    Kind kind = peek_kind("EOF while parsing a value");
    if (kind == Kind::Object) {
      bool has_version = false, has_files = false;
      read_object_members([&](const std::string& key) {
        if (key == "version") {
          if (has_version) fail("duplicate field `version`");
          has_version = true;
          latest.version = read_string_value();
        } else if (key == "files") {
          if (has_files) fail("duplicate field `files`");
          has_files = true;
          latest.files = read_files();
        } else {
          return false;
        }
        return true;
      });
      if (!has_version) fail("missing field `version`");
      return latest;
    }
    // The array form holds the version and then the files, and may end after the version; a third
    // element fails.
    if (kind == Kind::Array) {
      advance();
      if (peek() == ']') {
        advance();
        fail("invalid length 0, expected struct Latest with 2 elements");
      }
      latest.version = read_string_value();
      if (after_element()) {
        latest.files = read_files();
        if (after_element()) fail("trailing characters", true);
      }
      return latest;
    }
    fail_type("struct Latest");
  }

  std::string_view s_;
  size_t pos_ = 0;
  size_t line_ = 1;
  size_t column_ = 0;
};

}  // namespace

std::expected<Latest, UpdateError> parse_latest(std::string_view text) {
  try {
    return Reader(text).read_document();
  } catch (const ParseFailure& f) {
    return std::unexpected(
        UpdateError{fmt::format("{} at line {} column {}", f.message, f.line, f.column)});
  }
}

}  // namespace marl_core::update
