/*
 * Turns Linux paths, which are plain bytes, into the forms other code needs: comparison keys,
 * UTF-16 that can be turned back, and text for display, messages and shell commands. The key and
 * the UTF-16 form keep invalid bytes, while the display forms replace them with U+FFFD and so
 * cannot be used to find the file again. The message forms build on the display form; the shell
 * word works from the raw bytes instead.
 */
#include "paths/path_key.h"

#include <cstdint>

#include "text/direction_controls.h"
#include "text/utf8.h"

namespace marl_core::paths {
PathRecord make_path_key(const std::filesystem::path& path) {
  return PathRecord{path, path.native()};
}

// Matches whole path steps: "/a/b" lies under "/a", but "/ab" does not. A root that ends in '/',
// such as "/" itself, already supplies the separator. An empty root contains only the empty key.
bool path_key_has_prefix(std::string_view key, std::string_view root_key) {
  if (key == root_key) return true;
  if (root_key.empty()) return false;
  if (root_key.back() == '/') return key.starts_with(root_key);
  return key.size() > root_key.size() && key.starts_with(root_key) && key[root_key.size()] == '/';
}

bool path_key_has_prefix(const PathRecord& record, const PathRecord& root) {
  return path_key_has_prefix(record.key, root.key);
}

std::u16string path_to_utf16(const std::filesystem::path& path) {
  const std::string& s = path.native();
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 0;
    const char32_t cp = text::decode_at(s, i, len);
    if (text::decoded_cleanly(cp, len)) {
      // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, which becomes 0xD83D
      // 0xDE00.
      if (cp >= 0x10000) {
        const char32_t v = cp - 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
      } else {
        out.push_back(static_cast<char16_t>(cp));
      }
      i += len;
    } else {
      // Escapes one undecodable byte as a lone low surrogate (0xE9 becomes 0xDCE9) and moves on by
      // that byte only, so decoding can resume at the next one.
      out.push_back(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(s[i])));
      ++i;
    }
  }
  return out;
}

std::filesystem::path path_from_utf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                          (static_cast<char32_t>(units[i + 1]) - 0xDC00);
      text::append_utf8(out, cp);
      // Skips the low half; read by itself, one between 0xDC80 and 0xDCFF would be taken for an
      // escaped byte.
      ++i;
    } else if (u >= 0xDC80 && u <= 0xDCFF) {
      // An escaped byte (only bytes from 0x80 on can be invalid UTF-8).
      out.push_back(static_cast<char>(u - 0xDC00));
    } else {
      // Any other lone surrogate cannot come from a Linux path: append_utf8
      // writes it as U+FFFD, keeping the text readable rather than inventing
      // bytes.
      text::append_utf8(out, u);
    }
  }
  return std::filesystem::path(std::move(out));
}

std::string utf8_display_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 0;
    const char32_t cp = text::decode_at(s, i, len);
    if (text::decoded_cleanly(cp, len)) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      text::append_utf8(out, text::kReplacementChar);
      ++i;
    }
  }
  return out;
}

std::string path_display_text(const std::filesystem::path& path) {
  return utf8_display_text(path.native());
}

std::string name_in_message(std::string_view bytes) {
  return text::isolate_direction_controls(utf8_display_text(bytes));
}

std::string path_in_message(const std::filesystem::path& path) {
  return name_in_message(path.native());
}

std::string quoted_path_in_message(const std::filesystem::path& path) {
  std::string out = "\"";
  for (char c : path_in_message(path)) {
    // The backslash is escaped too, so that one in the name cannot be mistaken for the start of an
    // escape.
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

namespace {

bool bare_in_shell(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

// The length of the bytes at `i` that the word writes through printf: a
// direction control, or one byte that does not start valid UTF-8; 0 else.
std::size_t escaped_length_at(std::string_view s, std::size_t i) {
  if (text::direction_control_at(s, i)) return 3;
  // ASCII bytes, line breaks included, can stand as they are inside single quotes.
  if (static_cast<unsigned char>(s[i]) < 0x80) return 0;
  std::size_t len = 0;
  const char32_t cp = text::decode_at(s, i, len);
  return text::decoded_cleanly(cp, len) ? 0 : 1;
}

}  // namespace

// Plain words come back unchanged. Otherwise quoted stretches, escaped quotes and printf
// substitutions are joined without spaces into one word: it's becomes 'it'\''s'.
std::string shell_word_in_message(std::string_view s) {
  bool bare = !s.empty();
  for (std::size_t i = 0; i < s.size() && bare; ++i) bare = bare_in_shell(s[i]);
  if (bare) return std::string(s);
  std::string out;
  bool quoted = false;  // inside '...'
  auto open = [&] {
    if (!quoted) out.push_back('\'');
    quoted = true;
  };
  auto close = [&] {
    if (quoted) out.push_back('\'');
    quoted = false;
  };
  for (std::size_t i = 0; i < s.size();) {
    if (escaped_length_at(s, i) != 0) {
      close();
      out += "\"$(printf '";
      // Takes a whole run of such bytes into one printf, each as three octal digits: 0xE9 gives
      // \351.
      for (std::size_t n; i < s.size() && (n = escaped_length_at(s, i)) != 0; i += n)
        for (std::size_t k = 0; k < n; ++k) {
          const auto b = static_cast<unsigned char>(s[i + k]);
          out += '\\';
          out += static_cast<char>('0' + (b >> 6));
          out += static_cast<char>('0' + ((b >> 3) & 7));
          out += static_cast<char>('0' + (b & 7));
        }
      out += "')\"";
      continue;
    }
    if (s[i] == '\'') {
      close();
      out += "\\'";
    } else {
      open();
      out.push_back(s[i]);
    }
    ++i;
  }
  close();
  // Nothing was written only if the input was empty, which still needs a pair of quotes to count
  // as a word.
  return out.empty() ? "''" : out;
}

}  // namespace marl_core::paths
