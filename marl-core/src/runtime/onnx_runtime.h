#pragma once

// ONNX Runtime, loaded at run time.
//
// The library (libonnxruntime.so.1) is opened with dlopen by its absolute path
// inside the resource folder; it is never looked up by bare name, so a copy on
// the system's library path is never picked up by accident. Only the handful
// of C API functions the models need are declared (by slot of the function
// table), and every handle is owned by a small RAII type.
//
// One runtime environment exists per process ("default"); it is created on
// the first session build and lives until the process ends. The runtime's
// telemetry is off (ORT_DISABLE_TELEMETRY is set in this process before the
// library loads, and DisableTelemetryEvents is called on the environment):
// nothing is sent, and no device id or debug log is written.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct OrtSession;
struct OrtValue;

namespace marl_core::runtime {

struct OrtError {
  std::string message;
};

// File name of the runtime library inside the resource folder.
inline constexpr const char* kOnnxRuntimeLibraryName = "libonnxruntime.so.1";

// Binds the runtime library path once per process: the library of the
// resource folder when it exists there. Later calls (from any model kind) do
// nothing. Must run before the first session of the process is built;
// `OrtSessionHandle::create_*` run it themselves when nobody has.
void ensure_onnx_runtime_initialised();

// The path registered by the set-up above (empty when the resource folder
// holds no runtime library, in which case session builds fail with a clear
// error instead of searching the system).
std::filesystem::path onnx_runtime_library_path();

// Element types of tensors we exchange (values of the runtime's enum).
enum class TensorElement : int { Float = 1, UInt8 = 2, Int32 = 6, Int64 = 7 };

struct SessionSettings {
  int intra_op_threads = 0;  // 0: the runtime's default
  int inter_op_threads = 0;
  bool memory_pattern = true;
};

// A tensor value: either one the runtime allocated (a run's output) or a view
// of a caller's buffer (an input), which must then outlive the value.
class OrtTensor {
 public:
  OrtTensor() = default;
  explicit OrtTensor(OrtValue* value);
  OrtTensor(OrtTensor&&) noexcept = default;
  OrtTensor& operator=(OrtTensor&&) noexcept = default;

  // Wraps `data` (not copied) as a tensor of `shape`. Fails when the shape's
  // element count does not match the buffer.
  static std::expected<OrtTensor, OrtError> wrap(void* data, std::size_t bytes,
                                                 std::span<const std::int64_t> shape,
                                                 TensorElement element);
  static std::expected<OrtTensor, OrtError> wrap_floats(std::span<float> data,
                                                        std::span<const std::int64_t> shape) {
    return wrap(data.data(), data.size_bytes(), shape, TensorElement::Float);
  }
  static std::expected<OrtTensor, OrtError> wrap_int64s(std::span<std::int64_t> data,
                                                        std::span<const std::int64_t> shape) {
    return wrap(data.data(), data.size_bytes(), shape, TensorElement::Int64);
  }

  OrtValue* get() const { return value_.get(); }
  explicit operator bool() const { return static_cast<bool>(value_); }

  std::expected<std::vector<std::int64_t>, OrtError> shape() const;
  std::expected<int, OrtError> element_type() const;
  // The elements, checked to be of type T's element kind. Borrowed from the
  // value.
  std::expected<std::span<const float>, OrtError> floats() const;
  std::expected<std::span<const std::int64_t>, OrtError> int64s() const;

 private:
  struct Release {
    void operator()(OrtValue* v) const;
  };
  std::expected<std::pair<const void*, std::size_t>, OrtError> raw(TensorElement want) const;
  std::unique_ptr<OrtValue, Release> value_;
};

class OrtSessionHandle {
 public:
  OrtSessionHandle(OrtSessionHandle&&) noexcept = default;
  OrtSessionHandle& operator=(OrtSessionHandle&&) noexcept = default;

  static std::expected<OrtSessionHandle, OrtError> create_from_file(
      const std::filesystem::path& model, const SessionSettings& settings);
  static std::expected<OrtSessionHandle, OrtError> create_from_bytes(
      std::span<const std::byte> model, const SessionSettings& settings);

  const std::vector<std::string>& input_names() const { return input_names_; }
  const std::vector<std::string>& output_names() const { return output_names_; }

  // Runs the session; returns one tensor per requested output, in order.
  // Not for concurrent use from several threads.
  std::expected<std::vector<OrtTensor>, OrtError> run(std::span<const std::string> input_names,
                                                      std::span<const OrtTensor* const> inputs,
                                                      std::span<const std::string> output_names);

 private:
  struct Release {
    void operator()(OrtSession* s) const;
  };
  explicit OrtSessionHandle(OrtSession* s);
  std::expected<void, OrtError> read_names();
  std::unique_ptr<OrtSession, Release> session_;
  std::vector<std::string> input_names_;
  std::vector<std::string> output_names_;
};

}  // namespace marl_core::runtime
