/*
 * Finds the folder of the native resources by trying a fixed list of places, and turns a library's
 * file name into an absolute path inside it. The process state is read in one step and the search
 * runs on that input alone, so the search can be driven with made-up values. Nothing is kept
 * between calls: each one looks at the environment and the disk again.
 */
#include "runtime/resource_dir.h"

#include <fmt/format.h>

#include <cstdlib>
#include <system_error>

#include "text/utf8.h"
#include "paths/path_key.h"

namespace marl_core::runtime {
namespace {

namespace fs = std::filesystem;

// Existence as the lookup means it: metadata readable, links followed.
bool exists_at(const fs::path& p, const fs::path& working_dir) {
  std::error_code ec;
  // The joined path serves the existence test only; callers return their own `p`, still relative.
  const fs::path probe = (p.is_relative() && !working_dir.empty()) ? working_dir / p : p;
  return fs::exists(fs::status(probe, ec)) && !ec;
}

}  // namespace

ResourceLookupInput current_resource_lookup_input() {
  ResourceLookupInput in;
  if (const char* v = std::getenv("MARLPDF_RESOURCE_DIR")) in.env_value = std::string(v);
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // If the link cannot be read, exe_path stays unset and the search skips the steps based on the
  // executable.
  if (!ec && !exe.empty()) in.exe_path = std::move(exe);
  return in;
}

ResourceDir locate_resource_dir(const ResourceLookupInput& in) {
  const fs::path& cwd = in.working_dir;
  // An unusable value falls through to the next place instead of failing. The empty string needs
  // its own test: joined to a working folder it would name that folder, which exists.
  if (in.env_value && text::is_valid_utf8(*in.env_value) && !in.env_value->empty()) {
    fs::path p(*in.env_value);
    if (exists_at(p, cwd)) return {p, false};
  }
  if (in.exe_path && in.exe_path->has_parent_path()) {
    const fs::path d = in.exe_path->parent_path();
    for (const char* name : {"models", "libpdfium.so"}) {
      if (exists_at(d / name, cwd)) return {d, false};
    }
    const fs::path resources = d / "../Resources";
    if (exists_at(resources, cwd)) return {resources, false};
    // A bare "lib" is not enough: for an executable in /usr/bin this is /usr/bin/../lib, which
    // exists on ordinary systems without holding these resources.
    const fs::path lib = d / "../lib";
    if (exists_at(lib, cwd) && exists_at(lib / "models", cwd)) return {lib, false};
  }
  const fs::path dev = fs::path("dist-runtime") / std::string(kTargetTriple);
  if (exists_at(dev, cwd)) return {dev, false};
  const fs::path dev_up = fs::path("../../dist-runtime") / std::string(kTargetTriple);
  if (exists_at(dev_up, cwd)) return {dev_up, false};
  return {fs::path("."), true};
}

fs::path find_resource_dir() { return locate_resource_dir(current_resource_lookup_input()).path; }

std::expected<fs::path, ResourceError> resource_library_path(const ResourceDir& dir,
                                                             std::string_view file_name) {
  if (dir.fallback) {
    return std::unexpected(ResourceError{
        fmt::format("No resource folder was found, so {} is not loaded.", file_name)});
  }
  std::error_code ec;
  // A relative folder is resolved against the process's current folder here, not against the
  // `working_dir` of a lookup input.
  fs::path full = fs::absolute(dir.path / std::string(file_name), ec);
  if (ec) {
    return std::unexpected(ResourceError{
        fmt::format("The path of {} could not be made absolute: {}.", file_name, ec.message())});
  }
  // status follows links, so a link to a library file passes, while a folder of that name is
  // refused.
  if (!fs::is_regular_file(fs::status(full, ec)) || ec) {
    return std::unexpected(
        ResourceError{fmt::format("{} was not found in {}.", file_name,
                                          paths::path_in_message(dir.path))});
  }
  return full;
}

std::expected<fs::path, ResourceError> resource_library_path(std::string_view file_name) {
  return resource_library_path(locate_resource_dir(current_resource_lookup_input()), file_name);
}

}  // namespace marl_core::runtime
