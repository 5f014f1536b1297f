#pragma once

// Where OCR runs (GPU or CPU) and the crash guard around GPU use.
//
// A faulty graphics driver may take the whole worker down instead of
// reporting an error, so every guarded GPU attempt is counted in a small file
// ("ocr-gpu-attempts" in the application data folder) before it starts, and
// the count is cleared once a page has been read on the GPU. Two unconfirmed
// attempts in a row send later workers straight to the CPU until the
// application version or the runtime library changes. MARLPDF_OCR_GPU
// overrides the guard: "0" forces the CPU, any other value forces a GPU try.
//
// This build has no GPU execution provider, so every GPU attempt fails with
// "no hardware GPU adapter" and falls back to the CPU; the guard still runs
// and keeps its file as on machines with a GPU.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace marl_core::worker {

// The application version (runtime/app_version.h), "-" and the byte size of
// the resource folder's runtime library (0 when missing or unreadable).
std::string onnx_runtime_identity();

// The attempt file's path, its folder created first; nothing when the
// application data folder cannot be determined or created.
std::optional<std::filesystem::path> gpu_attempts_path();

// Replaces the file with "{identity} {count}". Errors are ignored.
void write_gpu_attempts(const std::filesystem::path& path, std::uint32_t count);

// The attempt count stored in `content` for `identity`: 0 unless the text
// before the first space is exactly the identity and the rest, trimmed, is a
// decimal number (one leading "+" allowed) that fits 32 bits.
std::uint32_t parse_gpu_attempts(std::string_view content, std::string_view identity);

// The count in the file at `path` for the current identity; 0 when the file
// is missing, unreadable or not UTF-8.
std::uint32_t read_gpu_attempts(const std::filesystem::path& path);

// The GPU adapter to use, found once per process; never one in this build.
std::optional<std::uint32_t> pick_directml_adapter();

enum class OcrDevice { Cpu, Gpu };

// The first steps of the device choice: reads MARLPDF_OCR_GPU and the attempt
// file and says where to build the engine first. When it answers Gpu for a
// guarded attempt it has already written the count plus one.
OcrDevice begin_ocr_device_choice();

}  // namespace marl_core::worker
