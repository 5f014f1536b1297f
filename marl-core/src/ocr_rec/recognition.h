#pragma once

// Text recognition of line crops: the recognition half of the OCR engine and
// the reading of a list of crops with it.
//
// Crops are read in order of increasing aspect ratio so that each batch holds
// lines of similar width; a helper thread resamples and normalises the next
// batch while the model runs on the current one.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ocr_rec/rgb_image.h"
#include "runtime/onnx_runtime.h"

namespace marl_core::ocr_rec {

// Height of the recognition model's input.
inline constexpr std::uint32_t kInputHeight = 48;
inline constexpr std::uint32_t kMinBatchWidth = 320;
inline constexpr std::uint32_t kMaxBatchWidth = 3200;
inline constexpr std::size_t kCpuBatchSize = 4;
inline constexpr std::size_t kGpuBatchSize = 16;

// Where the model read one character of a line: its bytes in the text and
// the columns of the crop covered by the time steps that voted for it (the
// first to the last step of its run). Word breaks the model leaves out are
// found from these places.
struct CharPlace {
  std::uint32_t offset = 0;  // into `RecognizedText::text`
  std::uint32_t length = 0;  // UTF-8 bytes
  float x0 = 0.0f;           // crop columns, x0 < x1
  float x1 = 0.0f;
  friend bool operator==(const CharPlace&, const CharPlace&) = default;
};

struct RecognizedText {
  std::string text;
  float confidence = 0.0f;  // 0 when the text is empty
  // One entry per emitted character, in text order.
  std::vector<CharPlace> places{};
};

struct RecognitionModel {
  // The patched graph: outputs "best_index" (int64) and "best_value" (float),
  // both [batch, time steps].
  runtime::OrtSessionHandle session;
  std::string input_name;
  // Entry i is the UTF-8 text of class i: the blank (U+0000, never emitted),
  // one character per non-empty dictionary line, a trailing space.
  std::vector<std::string> charset;
  // Normalised value of each 8-bit sample, -1 ... 1.
  std::array<float, 256> pixel_lut{};
  bool on_gpu = false;
};

// The class table of a dictionary text (UTF-8, one character per line; "\r\n"
// line ends allowed). Fails when the text is not valid UTF-8.
std::expected<std::vector<std::string>, std::string> parse_charset(std::string_view dictionary);

// (b / 255 - 0.5) / 0.5 for every byte value b, in single precision.
std::array<float, 256> make_pixel_lut();

// The settings of both sessions of the OCR engine: `intra_op_threads`
// threads within an operator, one across operators, no memory pattern (line
// crops change shape from batch to batch); everything else, thread spinning
// included, is the runtime's default.
runtime::SessionSettings ocr_session_settings(int intra_op_threads);

// Builds the recognition half: loads the model through the graph patch and
// reads the dictionary. Error texts: the runtime's, the system's,
// "unsupported recognition model", "recognition model has no input".
std::expected<RecognitionModel, std::string> check_recognition_model(
    const std::filesystem::path& model_path, const std::filesystem::path& dictionary_path,
    int intra_op_threads, bool gpu, std::optional<std::uint32_t> device_index);

// Reads every crop; one result per crop in input order, or the first error.
std::expected<std::vector<RecognizedText>, std::string> recognize_text_crops(
    RecognitionModel& model, std::span<const RgbView> crops);

// ---- pieces of the above, exposed for tests --------------------------------

// width / max(height, 1) in single precision.
float crop_aspect_ratio(std::uint32_t width, std::uint32_t height);

// Input positions sorted (stably) by aspect ratio.
std::vector<std::size_t> recognition_order(std::span<const RgbView> crops);

// Tensor width of a batch whose crops have the given aspect ratios.
std::uint32_t batch_width(std::span<const float> aspect_ratios, bool on_gpu);

// Width a crop is resampled to inside a batch of width `batch_w`.
std::uint32_t crop_target_width(std::uint32_t width, std::uint32_t height, std::uint32_t batch_w);

// Resamples `src` to width x height with a linear (triangle) filter,
// vertical pass first.
RgbImage resample_linear(RgbView src, std::uint32_t width, std::uint32_t height);

// CTC decoding of one row of best indices and their probabilities. Places
// are given in time steps (step s covers [s, s + 1)); `step_width` crop
// columns per time step turns them into crop columns.
RecognizedText ctc_decode_row(std::span<const std::int64_t> best_index,
                              std::span<const float> best_value,
                              std::span<const std::string> charset, float step_width = 1.0f);

}  // namespace marl_core::ocr_rec
