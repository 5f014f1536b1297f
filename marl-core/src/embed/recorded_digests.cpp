/*
 * Looks up and stores the SHA-256 of a model file in one JSON document in the profile folder. Both
 * functions load the whole document through the same reader, which turns a file that cannot be
 * opened, read or parsed as an object into an empty object, so the lookup finds nothing and the
 * writer starts afresh. Storing is a read, a change in memory and a replacement of the file with
 * no lock across them, so it relies on one caller at a time.
 */
#include "embed/recorded_digests.h"

#include <fcntl.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "appdata/app_dirs.h"
#include "appdata/trusted_path.h"
#include "platform/regular_file.h"
#include "embed/file_digest.h"

namespace marl_core::embed {
namespace {

using nlohmann::json;

// Far above the digests of a model's few files.
constexpr std::size_t kMaxRecordsBytes = 1u << 20;

// Read through the rule, as it is written: digests that another account put
// in the user's place would vouch for a model of theirs.
json read_records(const std::filesystem::path& profile_dir) {
  auto file = appdata::open_trusted_file(profile_dir / kRecordedDigestsFile, O_RDONLY);
  if (!file) return json::object();
  std::string text;
  if (!platform::read_up_to(file->fd.get(), kMaxRecordsBytes, text)) return json::object();
  // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
  // line tests.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return json::object();
  return doc;
}

}  // namespace

std::optional<std::string> recorded_sha256(const std::filesystem::path& profile_dir,
                                           const ModelFile& row) {
  const json doc = read_records(profile_dir);
  const auto files = doc.find("files");
  if (files == doc.end() || !files->is_object()) return std::nullopt;
  const auto entry = files->find(std::string(row.file_name));
  if (entry == files->end() || !entry->is_object()) return std::nullopt;
  const auto text = [&](const char* name) {
    const auto it = entry->find(name);
    return it != entry->end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const auto size = entry->find("size");
  // The number kind is tested before get, so a size stored as text or as -1 fails the match
  // instead of being converted.
  const bool same_file = text("repository") == row.repository && text("revision") == row.revision &&
                         text("path") == row.repo_path && size != entry->end() &&
                         size->is_number_unsigned() && size->get<std::uint64_t>() == row.size;
  std::string sha256 = text("sha256");
  if (!same_file || !is_lower_hex(sha256, 64)) return std::nullopt;
  return sha256;
}

std::expected<void, std::string> record_sha256(const std::filesystem::path& profile_dir,
                                               const ModelFile& row, std::string_view sha256) {
  json doc = read_records(profile_dir);
  // Indexing a "files" that is, say, an array by name would throw, so anything but an object is
  // replaced first. Other top-level members stay.
  if (!doc.contains("files") || !doc["files"].is_object()) doc["files"] = json::object();
  doc["files"][std::string(row.file_name)] = {
      {"repository", row.repository},
      {"revision", row.revision},
      {"path", row.repo_path},
      {"size", row.size},
      {"sha256", sha256},
  };
  auto written = appdata::write_file_atomically(profile_dir / kRecordedDigestsFile, doc.dump(2));
  if (!written) return std::unexpected(written.error().message);
  return {};
}

}  // namespace marl_core::embed
