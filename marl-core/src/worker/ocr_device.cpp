#include "worker/ocr_device.h"

#include <fcntl.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "appdata/app_dirs.h"
#include "appdata/trusted_path.h"
#include "platform/regular_file.h"
#include "runtime/app_version.h"
#include "runtime/onnx_runtime.h"
#include "runtime/resource_dir.h"
#include "text/utf8.h"

namespace marl_core::worker {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string onnx_runtime_identity() {
  std::uintmax_t size = 0;
  std::error_code ec;
  const auto library = runtime::find_resource_dir() / runtime::kOnnxRuntimeLibraryName;
  const auto s = std::filesystem::file_size(library, ec);
  if (!ec) size = s;
  return std::string(runtime::application_version) + "-" + std::to_string(size);
}

// Far above "{version}-{size} {count}".
constexpr std::size_t kMaxAttemptsBytes = 4096;

std::optional<std::filesystem::path> gpu_attempts_path() {
  auto dirs = appdata::resolve_app_dirs();
  if (!dirs) return std::nullopt;
  if (!appdata::create_private_folders(dirs->data_local)) return std::nullopt;
  return dirs->data_local / "ocr-gpu-attempts";
}

void write_gpu_attempts(const std::filesystem::path& path, std::uint32_t count) {
  // A failed write only makes the next start try the GPU once more.
  (void)appdata::write_file_atomically(path, onnx_runtime_identity() + ' ' + std::to_string(count));
}

std::uint32_t parse_gpu_attempts(std::string_view content, std::string_view identity) {
  const auto space = content.find(' ');
  if (space == std::string_view::npos) return 0;
  if (content.substr(0, space) != identity) return 0;
  std::string_view number = trim(content.substr(space + 1));
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  if (number.empty()) return 0;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size()) return 0;
  return value;
}

std::uint32_t read_gpu_attempts(const std::filesystem::path& path) {
  // Read through the rule like the write: a count that another account put
  // in the user's place is not taken.
  auto file = appdata::open_trusted_file(path, O_RDONLY);
  if (!file) return 0;
  std::string content;
  if (!platform::read_up_to(file->fd.get(), kMaxAttemptsBytes, content) ||
      !text::is_valid_utf8(content))
    return 0;
  return parse_gpu_attempts(content, onnx_runtime_identity());
}

std::optional<std::uint32_t> pick_directml_adapter() {
  static std::once_flag once;
  static std::optional<std::uint32_t> adapter;
  // No DirectML on this platform: the choice is always "no adapter".
  std::call_once(once, [] { adapter = std::nullopt; });
  return adapter;
}

OcrDevice begin_ocr_device_choice() {
  if (const char* value = std::getenv("MARLPDF_OCR_GPU"); value && text::is_valid_utf8(value)) {
    return std::string_view(value) == "0" ? OcrDevice::Cpu : OcrDevice::Gpu;
  }
  const auto path = gpu_attempts_path();
  if (!path) return OcrDevice::Gpu;  // nothing to count in: try without the guard
  const std::uint32_t count = read_gpu_attempts(*path);
  if (count >= 2) return OcrDevice::Cpu;
  // Written before the attempt, so a crash during it leaves the higher count.
  write_gpu_attempts(*path, count + 1);
  return OcrDevice::Gpu;
}

}  // namespace marl_core::worker
