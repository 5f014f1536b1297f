#pragma once

// The identity of a file or folder path. Every comparison of paths in the
// index, the folder lists and the watcher works on keys, never on raw paths.
//
// On Linux the key is the path's bytes exactly: no case folding and no Unicode
// normalisation, because the file system tells A.pdf and a.pdf apart and two
// different files must never share a key. A name that is not valid UTF-8 keeps
// its bytes in the key as well.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace marl_core::paths {

struct PathRecord {
  std::filesystem::path path;  // the native path, unchanged
  std::string key;             // its path key

  // Records are compared and hashed by key alone.
  friend bool operator==(const PathRecord& a, const PathRecord& b) { return a.key == b.key; }
};

struct PathRecordHash {
  std::size_t operator()(const PathRecord& r) const noexcept {
    return std::hash<std::string>{}(r.key);
  }
};

// Never fails and touches no file system.
PathRecord make_path_key(const std::filesystem::path& path);

// True when `record` is `root` itself or lies beneath it, judged on the keys:
// a root key that does not end in "/" gets one appended before the prefix test,
// so /a does not contain /ab/x.pdf.
bool path_key_has_prefix(const PathRecord& record, const PathRecord& root);
bool path_key_has_prefix(std::string_view key, std::string_view root_key);

// --- Paths as UTF-16 code units (the stored `path_raw` form) --------------
//
// A path's bytes are decoded as strict UTF-8; every byte that is not part of
// a valid sequence becomes the lone code unit U+DC00 + byte ("surrogate
// escape"). The conversion back turns those lone code units into the original
// bytes again, so any path round-trips byte-exact.
std::u16string path_to_utf16(const std::filesystem::path& path);
std::filesystem::path path_from_utf16(std::u16string_view units);

// The path as displayable UTF-8: bytes that are not valid UTF-8 show as
// U+FFFD. Never used to reach the file again; see path_to_utf16.
std::string path_display_text(const std::filesystem::path& path);

// Same rule for any byte string (file names, single components).
std::string utf8_display_text(std::string_view bytes);

// --- Paths written into messages -------------------------------------------
//
// A path, folder or file name inside a text a person reads (an error, a
// status line, a toast, the log line that carries it): its display text with
// the direction controls it holds isolated (text/direction_controls.h), so it
// reads as it was typed, cannot pass for another name, and cannot reorder the
// words of the message around it. Every message that names a path takes it
// from here; path_display_text is the form that is stored and compared.
std::string path_in_message(const std::filesystem::path& path);
std::string name_in_message(std::string_view bytes);
// path_in_message in double quotes, each backslash and quote in it escaped.
std::string quoted_path_in_message(const std::filesystem::path& path);

// --- Paths written into a command the user is told to run ------------------
//
// The path (or an account name) as one POSIX shell word that names exactly
// it: bare when it holds only letters, digits and _@%+=:,./- ; else in single
// quotes, each ' written as '\''. Pasted into a shell, nothing in it is run or
// expanded. Two kinds of byte are not written as themselves: a direction
// control (isolating it would put the isolates inside the word, a different
// name) and a byte that is not UTF-8 (the message is text). Each run of them
// is written as "$(printf '\ooo...')", which gives those bytes back, so the
// word still names the same file and the message holds no character that
// could reorder it. Every hint of the form "run: chmod ... PATH" takes the
// path from here; prose that only names a folder takes quoted_path_in_message.
std::string shell_word_in_message(std::string_view bytes);
inline std::string shell_word_in_message(const std::filesystem::path& path) {
  return shell_word_in_message(std::string_view(path.native()));
}
inline std::string shell_word_in_message(const std::string& bytes) {
  return shell_word_in_message(std::string_view(bytes));
}

}  // namespace marl_core::paths
