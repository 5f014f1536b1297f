#pragma once

// The rules shared by the user's JSON files (settings, history, library, pins).
//
// Written form: UTF-8 without a byte-order mark, two-space indent, members in
// the record's own order, "[]" for an empty array, no newline after the closing
// brace. Only '"', '\' and control characters are escaped.
//
// Loading never fails: a missing file, one that is not valid UTF-8, not one
// JSON object, repeats a key, or holds a value of the wrong type gives the
// record's whole defaults. A file that exists but cannot be used is first kept
// beside it as NAME.bad (one generation, replaced by the next such file) and
// one warning is logged, so the next save does not silently destroy the user's
// folders or pins.
//
// The files are read through the rule of trusted_path.h, as every file the
// program writes: a file or link that another account put in the user's
// place, or one in a folder that others may change, is refused (logged,
// kept for the window to say, see take_refused_reads) and the defaults
// apply; it is never moved or applied.
//
// The files are read as hostile input: only a regular file is read (a FIFO,
// a device or a folder in its place is unusable, and nothing blocks), at most
// kMaxFileBytes of it, nested at most kMaxDepth deep, and each list keeps at
// most kMaxListEntries entries (the rest is dropped with one warning) unless
// its reader asks for every entry (a list the user builds without a bound,
// such as the favourites: cutting it would lose the rest at the next save;
// the size bound keeps its load short).

#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appdata/app_dirs.h"

namespace marl_core::appdata::json_file {

using Json = nlohmann::ordered_json;

// Far above any file the application writes (a few kilobytes), far below what
// would take the window's memory or time.
inline constexpr std::size_t kMaxFileBytes = 8u << 20;
inline constexpr std::size_t kMaxDepth = 32;
inline constexpr std::size_t kMaxListEntries = 10000;

// Parses `text` as one JSON value (surrounding white space allowed, nothing
// else, at most kMaxDepth arrays and objects deep). Fails as well when a key
// repeats inside the top-level object, or
// inside an object that is an element of the top-level array member named
// `record_list_key` (the pins of pins.json).
std::optional<Json> parse_strict(std::string_view text, std::string_view record_list_key = {});

// Reads `file` and parses it as above. None when the file is missing (silently)
// or unusable (kept as NAME.bad, one warning). `map` turns the value into the
// record and returns false when the value does not fit; that too keeps the
// file as NAME.bad.
template <typename Record, typename Map>
Record load_record(const std::filesystem::path& file, std::string_view record_list_key, Map&& map);

// The written form of `value`. Fails with "text contains invalid UTF-8
// characters" when a string of the value is not UTF-8.
std::expected<std::string, IoError> serialise(const Json& value);

// A path, written losslessly (the two forms below).
Json path_entry(const std::filesystem::path& path);
// Reads either form of path_entry; none for anything else (see read_path_list).
std::optional<std::filesystem::path> read_path_entry(const Json& entry);

// A list of paths, written losslessly. A folder name on Linux is bytes, and a
// JSON string holds UTF-8 only, so each path takes one of two forms in the
// array:
//   "/home/u/Docs"                   a path whose bytes are valid UTF-8: the
//                                    plain string, exactly as files written
//                                    before this form existed;
//   {"path_bytes": "L2hvbWUvdS9jYWbp"}
//                                    any other path (here "/home/u/caf\xe9"):
//                                    its bytes in standard base64 (RFC 4648,
//                                    with padding).
// put_path_list never fails; read_path_list turns both forms back into the
// same bytes.
void put_path_list(Json& obj, const char* key, const std::vector<std::filesystem::path>& paths);

// Field readers for one object. Each returns false when the member is present
// with the wrong type or range, or when it is absent and `missing` is none
// (a required member).
bool read_flag(const Json& obj, const char* key, bool& out, std::optional<bool> missing);
bool read_u32(const Json& obj, const char* key, std::uint32_t& out,
              std::optional<std::uint32_t> missing);
bool read_i64(const Json& obj, const char* key, std::int64_t& out,
              std::optional<std::int64_t> missing);
bool read_string(const Json& obj, const char* key, std::string& out,
                 std::optional<std::string> missing);
bool read_string_list(const Json& obj, const char* key, std::vector<std::string>& out,
                      bool required);
// Reads both forms of put_path_list. An object that is not one readable
// {"path_bytes": "<base64>"} (another key, a value that is not canonical
// base64, bytes with a NUL) is left out of `out` with one warning: one odd
// entry never costs the file's other paths. Any other element that is not a
// string makes the list unusable, as before.
// `cap` keeps at most kMaxListEntries entries; ListCap::None keeps them all.
enum class ListCap { Entries, None };
bool read_path_list(const Json& obj, const char* key, std::vector<std::filesystem::path>& out,
                    bool required, ListCap cap = ListCap::Entries);

// For lists read by hand (the pins): true while a list holding `size`
// entries may take one more; else one warning, and the caller stops reading.
bool read_list_cap(std::size_t size, const char* key);

// The reads that the rule of trusted_path.h refused since the last call
// (another account's file or link in the user's place, a folder others may
// change), each as "{file name} was not read: {reason}", for the window to
// say. Each was logged as it happened; its record took the defaults.
std::vector<std::string> take_refused_reads();

// Internal: the shared part of load_record.
enum class ReadOutcome { Missing, Unusable, TooLarge, Refused, Read };
ReadOutcome read_file_text(const std::filesystem::path& file, std::string& text,
                           IoError* refusal = nullptr);
void refuse_read(const std::filesystem::path& file, const IoError& why);
void keep_bad_copy(const std::filesystem::path& file, const std::string* text,
                   std::string_view reason);

template <typename Record, typename Map>
Record load_record(const std::filesystem::path& file, std::string_view record_list_key, Map&& map) {
  std::string text;
  IoError refusal;
  switch (read_file_text(file, text, &refusal)) {
    case ReadOutcome::Missing:
      return Record{};
    case ReadOutcome::Refused:
      // Not the user's file: neither applied nor moved.
      refuse_read(file, refusal);
      return Record{};
    case ReadOutcome::Unusable:
      keep_bad_copy(file, nullptr, "it cannot be read");
      return Record{};
    case ReadOutcome::TooLarge:
      keep_bad_copy(file, nullptr, "it is too large");
      return Record{};
    case ReadOutcome::Read:
      break;
  }
  auto value = parse_strict(text, record_list_key);
  if (!value) {
    keep_bad_copy(file, &text, "it is not valid JSON");
    return Record{};
  }
  Record record{};
  if (!map(*value, record)) {
    keep_bad_copy(file, &text, "its content does not fit");
    return Record{};
  }
  return record;
}

}  // namespace marl_core::appdata::json_file
