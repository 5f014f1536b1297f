/*
 * Builds the address of a folder's file list, fetches it as text and picks one file's size and
 * digest out of it. The steps share no state: a caller passes the text from fetch_hub_listing to
 * find_listed_file and may keep it to look up several files of the same folder. Failures come back
 * as message texts, malformed JSON included.
 */
#include "embed/hub_listing.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "embed/file_digest.h"

namespace marl_core::embed {
namespace {

using nlohmann::json;

constexpr auto kListingTimeout = std::chrono::seconds(60);

std::optional<std::uint64_t> unsigned_field(const json& object, const char* name) {
  const auto it = object.find(name);
  // The parser stores a non-negative integer as unsigned, so 7 passes, while -7, 7.5 and "7" give
  // none.
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

// The field as lowercase hex of `length` characters, or empty.
std::string hex_field(const json& object, const char* name, std::size_t length) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return {};
  std::string text = it->get<std::string>();
  // Lowered before the check, so that the result can be compared directly with what finish_hex
  // writes.
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return is_lower_hex(text, length) ? text : std::string();
}

}  // namespace

std::string hub_listing_url(std::string_view hub_base, const ModelFile& row) {
  const std::string folder =
      std::filesystem::path(std::string(row.repo_path)).parent_path().generic_string();
  std::string url = fmt::format("{}/api/models/{}/tree/{}", hub_base, row.repository, row.revision);
  if (!folder.empty()) url += "/" + folder;
  return url;
}

std::expected<std::string, std::string> fetch_hub_listing(std::string_view url,
                                                          const update::HttpOptions& http) {
  update::HttpOptions options = http;
  // A total of zero counts as unset here; any other limit of the caller is kept.
  if (options.total_timeout.count() == 0) options.total_timeout = kListingTimeout;
  std::string body;
  auto got = update::http_get(url, options, [&](std::span<const std::byte> bytes) {
    // Checked before appending, so the body never grows past the limit, while a list of exactly
    // that size still passes.
    if (body.size() + bytes.size() > kHubListingLimit) {
      return std::optional<std::string>(
          fmt::format("the list is larger than {} bytes", kHubListingLimit));
    }
    body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return std::optional<std::string>();
  });
  if (!got) {
    return std::unexpected(
        fmt::format("could not read the model hub's file list: {}", got.error().message));
  }
  return body;
}

std::expected<ListedFile, std::string> find_listed_file(std::string_view listing,
                                                        std::string_view repo_path) {
  // With exceptions turned off, a syntax error or an empty text yields a discarded value instead
  // of a throw.
  const json list = json::parse(listing, nullptr, false);
  if (list.is_discarded()) return std::unexpected("the model hub's file list is not JSON");
  if (!list.is_array()) return std::unexpected("the model hub's file list is not a list of files");
  const auto entry = std::find_if(list.begin(), list.end(), [&](const json& e) {
    if (!e.is_object()) return false;
    const auto path = e.find("path");
    const auto type = e.find("type");
    // An entry without a type counts as a file; a directory is passed over even when its path
    // matches.
    const bool is_file = type == e.end() || (type->is_string() && *type == "file");
    return is_file && path != e.end() && path->is_string() && *path == repo_path;
  });
  if (entry == list.end()) {
    return std::unexpected(fmt::format("the model hub does not list {}", repo_path));
  }
  ListedFile out;
  const auto size = unsigned_field(*entry, "size");
  if (!size) return std::unexpected(fmt::format("the model hub lists no size for {}", repo_path));
  out.size = *size;
  const auto lfs = entry->find("lfs");
  // Once an "lfs" part is there, it must give both digest and size. A broken one is an error and
  // does not fall back on the entry's own "oid", which for a large file is the id of git's small
  // pointer, not of the content.
  if (lfs != entry->end() && !lfs->is_null()) {
    if (lfs->is_object()) {
      out.lfs_sha256 = hex_field(*lfs, "oid", 64);
      out.lfs_size = unsigned_field(*lfs, "size");
    }
    if (out.lfs_sha256.empty() || !out.lfs_size) {
      return std::unexpected(
          fmt::format("the model hub lists no usable large-file digest for {}", repo_path));
    }
  } else {
    out.git_oid = hex_field(*entry, "oid", 40);
    if (out.git_oid.empty()) {
      return std::unexpected(fmt::format("the model hub lists no usable digest for {}", repo_path));
    }
  }
  return out;
}

}  // namespace marl_core::embed
