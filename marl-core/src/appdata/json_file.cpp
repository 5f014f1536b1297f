#include "appdata/json_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <mutex>
#include <set>
#include <utility>

#include "appdata/trusted_path.h"
#include "paths/path_key.h"
#include "platform/regular_file.h"
#include "platform/unique_fd.h"
#include "runtime/logging.h"
#include "text/utf8.h"

namespace marl_core::appdata::json_file {
namespace {

namespace fs = std::filesystem;

// One open container while parsing, to catch repeated keys (the JSON library
// would silently keep one of them).
struct Frame {
  bool is_object = false;
  bool checked = false;  // repeated keys in this object fail the parse
  std::set<std::string> keys;
  std::string last_key;
};

// Thrown by the parse callback to stop at once: nesting past kMaxDepth.
struct TooDeep {};

// One warning when a list is cut at kMaxListEntries.
void warn_list_cut(const char* key) {
  runtime::logger_for("marl_core::appdata")
      ->warn("{} holds more than {} entries; the rest are left out", key, kMaxListEntries);
}

}  // namespace

std::optional<Json> parse_strict(std::string_view text, std::string_view record_list_key) {
  if (!text::is_valid_utf8(text)) return std::nullopt;
  // A byte-order mark is not JSON white space; the library would skip it.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  std::vector<Frame> stack;
  bool repeated = false;
  auto callback = [&](int /*depth*/, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: {
        if (stack.size() >= kMaxDepth) throw TooDeep{};
        Frame f;
        f.is_object = true;
        f.checked =
            stack.empty() || (!record_list_key.empty() && stack.size() == 2 && stack[0].is_object &&
                              !stack[1].is_object && stack[0].last_key == record_list_key);
        stack.push_back(std::move(f));
        break;
      }
      case Json::parse_event_t::array_start:
        if (stack.size() >= kMaxDepth) throw TooDeep{};
        stack.push_back(Frame{});
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!stack.empty()) stack.pop_back();
        break;
      case Json::parse_event_t::key: {
        if (stack.empty()) break;
        Frame& top = stack.back();
        const std::string& key = parsed.get_ref<const std::string&>();
        if (!top.keys.insert(key).second && top.checked) repeated = true;
        top.last_key = key;
        break;
      }
      case Json::parse_event_t::value:
        break;
    }
    return true;
  };
  Json value;
  try {
    value = Json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/true,
                        /*ignore_comments=*/false);
  } catch (const Json::exception&) {
    return std::nullopt;
  } catch (const TooDeep&) {
    return std::nullopt;
  }
  if (repeated) return std::nullopt;
  return value;
}

std::expected<std::string, IoError> serialise(const Json& value) {
  try {
    return value.dump(2, ' ', /*ensure_ascii=*/false, Json::error_handler_t::strict);
  } catch (const Json::type_error&) {
    return std::unexpected(IoError{"text contains invalid UTF-8 characters", 0});
  }
}

namespace {

constexpr const char* kPathBytesKey = "path_bytes";

std::string base64_encode(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');  // + the NUL it writes
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// The bytes of canonical padded base64 `text`, as base64_encode writes it;
// none for anything else (white space, missing or extra padding, stray bits).
std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return std::string();
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::size_t padding = 0;
  while (padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
  out.resize(static_cast<std::size_t>(n) - padding);
  if (base64_encode(out) != text) return std::nullopt;
  return out;
}

}  // namespace

Json path_entry(const fs::path& path) {
  if (text::is_valid_utf8(path.native())) return Json(path.native());
  Json entry = Json::object();
  entry[kPathBytesKey] = base64_encode(path.native());
  return entry;
}

std::optional<fs::path> read_path_entry(const Json& entry) {
  if (entry.is_string()) return fs::path(entry.get<std::string>());
  if (!entry.is_object() || entry.size() != 1) return std::nullopt;
  auto it = entry.find(kPathBytesKey);
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  auto bytes = base64_decode(it->get_ref<const std::string&>());
  if (!bytes || bytes->find('\0') != std::string::npos) return std::nullopt;
  return fs::path(std::move(*bytes));
}

void put_path_list(Json& obj, const char* key, const std::vector<fs::path>& paths) {
  Json arr = Json::array();
  for (const auto& p : paths) arr.push_back(path_entry(p));
  obj[key] = std::move(arr);
}

namespace {

// The member `key`, or null when absent.
const Json* member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

}  // namespace

bool read_flag(const Json& obj, const char* key, bool& out, std::optional<bool> missing) {
  const Json* v = member(obj, key);
  if (!v) {
    if (!missing) return false;
    out = *missing;
    return true;
  }
  if (!v->is_boolean()) return false;
  out = v->get<bool>();
  return true;
}

bool read_u32(const Json& obj, const char* key, std::uint32_t& out,
              std::optional<std::uint32_t> missing) {
  const Json* v = member(obj, key);
  if (!v) {
    if (!missing) return false;
    out = *missing;
    return true;
  }
  if (!v->is_number_integer()) return false;  // floats, strings, null
  if (!v->is_number_unsigned()) {
    // Negative, or "-0", which is zero.
    if (v->get<std::int64_t>() != 0) return false;
    out = 0;
    return true;
  }
  const auto n = v->get<std::uint64_t>();
  if (n > std::numeric_limits<std::uint32_t>::max()) return false;
  out = static_cast<std::uint32_t>(n);
  return true;
}

bool read_i64(const Json& obj, const char* key, std::int64_t& out,
              std::optional<std::int64_t> missing) {
  const Json* v = member(obj, key);
  if (!v) {
    if (!missing) return false;
    out = *missing;
    return true;
  }
  if (v->is_number_unsigned()) {
    const auto n = v->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(n);
    return true;
  }
  if (!v->is_number_integer()) return false;
  out = v->get<std::int64_t>();
  return true;
}

bool read_string(const Json& obj, const char* key, std::string& out,
                 std::optional<std::string> missing) {
  const Json* v = member(obj, key);
  if (!v) {
    if (!missing) return false;
    out = *missing;
    return true;
  }
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

bool read_string_list(const Json& obj, const char* key, std::vector<std::string>& out,
                      bool required) {
  out.clear();
  const Json* v = member(obj, key);
  if (!v) return !required;
  if (!v->is_array()) return false;
  for (const auto& e : *v) {
    if (!e.is_string()) return false;
    if (out.size() == kMaxListEntries) {
      warn_list_cut(key);
      break;
    }
    out.push_back(e.get<std::string>());
  }
  return true;
}

bool read_path_list(const Json& obj, const char* key, std::vector<fs::path>& out, bool required,
                    ListCap cap) {
  out.clear();
  const Json* v = member(obj, key);
  if (!v) return !required;
  if (!v->is_array()) return false;
  for (const auto& e : *v) {
    if (!e.is_string() && !e.is_object()) return false;
    if (cap == ListCap::Entries && out.size() == kMaxListEntries) {
      warn_list_cut(key);
      break;
    }
    if (auto path = read_path_entry(e)) {
      out.push_back(std::move(*path));
    } else {
      runtime::logger_for("marl_core::appdata")
          ->warn("an entry of {} that is not a readable path is left out", key);
    }
  }
  return true;
}

bool read_list_cap(std::size_t size, const char* key) {
  if (size < kMaxListEntries) return true;
  warn_list_cut(key);
  return false;
}

ReadOutcome read_file_text(const fs::path& file, std::string& text, IoError* refusal) {
  // A dotfiles link to the real file is followed when the user made it; what
  // it leads to must be a regular file of the user's, in folders that only
  // the user may change, like every file the program writes.
  auto opened = open_trusted_file(file, O_RDONLY);
  if (!opened) {
    if (opened.error().refused) {
      if (refusal) *refusal = opened.error().error;
      return ReadOutcome::Refused;
    }
    return opened.error().error.code == ENOENT ? ReadOutcome::Missing : ReadOutcome::Unusable;
  }
  if (opened->size > kMaxFileBytes) return ReadOutcome::TooLarge;
  // One byte past the limit tells a file that grew since the fstat.
  if (!platform::read_up_to(opened->fd.get(), kMaxFileBytes + 1, text)) return ReadOutcome::Unusable;
  if (text.size() > kMaxFileBytes) return ReadOutcome::TooLarge;
  return ReadOutcome::Read;
}

namespace {

std::mutex g_refused_lock;
std::vector<std::string> g_refused;

}  // namespace

void refuse_read(const fs::path& file, const IoError& why) {
  runtime::logger_for("marl_core::appdata")
      ->warn("{} is not read: {}; the defaults apply", paths::path_in_message(file), why.message);
  std::lock_guard lock(g_refused_lock);
  const std::string text = fmt::format("{} was not read: {}", paths::name_in_message(file.filename().native()),
                                       why.message);
  if (std::ranges::find(g_refused, text) == g_refused.end()) g_refused.push_back(text);
}

std::vector<std::string> take_refused_reads() {
  std::lock_guard lock(g_refused_lock);
  return std::exchange(g_refused, {});
}

void keep_bad_copy(const fs::path& file, const std::string* text, std::string_view reason) {
  auto log = runtime::logger_for("marl_core::appdata");
  fs::path bad = file;
  bad += ".bad";
  bool kept = false;
  if (text) {
    kept = write_file_atomically(bad, std::string_view(*text)).has_value();
  } else {
    // Unreadable or too large: the bytes are not copied, so the file itself
    // moves aside (a plain file, or a link, which moves as the link; a
    // folder, FIFO or device in its place is left alone, and the next save
    // replaces it).
    std::error_code ec;
    const auto status = fs::symlink_status(file, ec);
    if (fs::is_regular_file(status) || fs::is_symlink(status))
      kept = ::rename(file.c_str(), bad.c_str()) == 0;
  }
  if (kept) {
    log->warn("{} is not used because {}; it was kept as {} and the defaults apply", file.string(),
              reason, bad.string());
  } else {
    log->warn("{} is not used because {}; the defaults apply", file.string(), reason);
  }
}

}  // namespace marl_core::appdata::json_file
