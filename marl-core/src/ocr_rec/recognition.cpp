/*
 * Reads text from image crops with an ONNX recognition model. Loading patches the model bytes,
 * opens a session and builds a character table whose positions are the model's class numbers.
 * Recognition sorts the crops by aspect ratio and splits the work between two threads: a worker
 * resizes and normalises batches, and the calling thread runs the model and decodes its output. A
 * one-slot channel joins them, so at most one finished batch waits while the next is prepared.
 * Results are stored under each crop's original index, which undoes the sorting.
 */
#include "ocr_rec/recognition.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <compare>
#include <condition_variable>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>

#include "ocr_rec/proto_patch.h"
#include "ocr_rec/stage_trace.h"
#include "runtime/logging.h"
#include "text/utf8.h"
#include "paths/path_key.h"

namespace marl_core::ocr_rec {
namespace {

using Clock = std::chrono::steady_clock;

// Saturating float -> unsigned conversion (NaN and negatives give 0).
std::uint32_t saturate_u32(float v) {
  // Written as a negated test so that NaN, for which each comparison is false, ends here too.
  if (!(v > 0.0f)) return 0;
  // The literal rounds to 2^32 as a float. Converting a float that is out of range is undefined
  // behaviour, so such values must not reach the cast.
  if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

// One batch handed from the resampling thread to the model thread.
struct RecognitionBatch {
  // A view into the caller's sorted order, so that vector must outlive the batch. `count` is the
  // number of real crops; shape[0] can be larger when the batch is padded with empty slots.
  std::span<const std::size_t> indices;
  std::size_t count = 0;
  std::array<std::int64_t, 4> shape{};
  std::vector<float> data;
};

// A channel holding at most one message; either side may close it.
class BatchChannel {
 public:
  // Blocks while a message waits; false when the receiver has gone.
  bool send(RecognitionBatch batch) {
    std::unique_lock lock(mutex_);
    // Waiting on receiver_gone_ as well lets a blocked sender out when the model thread stops
    // early; otherwise it would sleep for good.
    changed_.wait(lock, [&] { return !slot_ || receiver_gone_; });
    if (receiver_gone_) return false;
    slot_ = std::move(batch);
    // Both directions share one condition variable, so a change wakes everyone and each waiter
    // tests its own condition again.
    changed_.notify_all();
    return true;
  }
  // Next message, or nothing once the sender is done and the slot is empty.
  std::optional<RecognitionBatch> receive() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return slot_ || sender_done_; });
    // Tests the slot, not sender_done_, so a batch sent just before the sender closed is still
    // delivered.
    if (!slot_) return std::nullopt;
    auto out = std::move(slot_);
    // Moving from an optional leaves it engaged. Without the reset the slot would still look full
    // and the next send would block.
    slot_.reset();
    changed_.notify_all();
    return out;
  }
  // Leaves a waiting batch in place; it only tells receive() that no more will follow.
  void close_sender() {
    std::lock_guard lock(mutex_);
    sender_done_ = true;
    changed_.notify_all();
  }
  // Has to be called before joining the worker, which may be asleep in send(). Calling it after
  // the worker has finished does no harm.
  void close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<RecognitionBatch> slot_;
  bool sender_done_ = false;
  bool receiver_gone_ = false;
};

// One output sample is the sum of weights[k] * source[left + k].
struct FilterTap {
  std::uint32_t left = 0;
  std::vector<float> weights;
};

// Triangle-filter taps for resampling `src` samples to `dst`.
std::vector<FilterTap> filter_taps(std::uint32_t src, std::uint32_t dst) {
  std::vector<FilterTap> taps(dst);
  const float ratio = static_cast<float>(src) / static_cast<float>(dst);
  const float scale = std::max(ratio, 1.0f);  // the filter widens when shrinking
  for (std::uint32_t o = 0; o < dst; ++o) {
    // Samples sit at half positions. For 4 samples to 2, ratio and scale are 2 and output 0 has
    // its centre at 1.0; sources 0, 1 and 2 get 0.75, 0.75 and 0.25, which become about 0.43, 0.43
    // and 0.14 once divided by their sum.
    const float centre = (static_cast<float>(o) + 0.5f) * ratio;
    const auto left = static_cast<std::int64_t>(std::floor(centre - scale));
    const auto right = static_cast<std::int64_t>(std::ceil(centre + scale));
    // `hi` is exclusive and at least lo + 1, so each output has a tap even at the border. This
    // needs src >= 1, as the clamp range would otherwise be empty; resample_linear returns before
    // this for empty sizes.
    const std::int64_t lo = std::clamp<std::int64_t>(left, 0, static_cast<std::int64_t>(src) - 1);
    const std::int64_t hi = std::clamp<std::int64_t>(right, lo + 1, src);
    FilterTap tap;
    tap.left = static_cast<std::uint32_t>(lo);
    float sum = 0.0f;
    for (std::int64_t i = lo; i < hi; ++i) {
      const float d = std::fabs((static_cast<float>(i) + 0.5f - centre) / scale);
      const float w = d < 1.0f ? 1.0f - d : 0.0f;
      tap.weights.push_back(w);
      sum += w;
    }
    // Dividing by the sum keeps a flat area at its brightness, also at the borders where part of
    // the triangle is cut off.
    if (sum > 0.0f) {
      for (float& w : tap.weights) w /= sum;
    }
    taps[o] = std::move(tap);
  }
  return taps;
}

// Rounded to the nearest integer, halves away from zero, and clamped to a
// byte. The filter's weights are never negative, so neither is `v`; for
// such values v - trunc(v) is exact and this equals std::round without its
// library call.
std::uint8_t to_byte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  auto i = static_cast<int>(v);
  // Compares the fraction instead of adding 0.5 first: for 0.49999997 that addition would round up
  // to 1.0 in float and give 1, while this gives 0. 2.5 gives 3.
  if (v - static_cast<float>(i) >= 0.5f) ++i;
  return static_cast<std::uint8_t>(std::min(i, 255));
}

// Runs on the worker thread. `order`, `crops` and `lut` are borrowed from the caller, who must
// keep them alive until the thread is joined.
void preprocess_batches(BatchChannel& channel, std::span<const std::size_t> order,
                        std::size_t batch_size, std::span<const RgbView> crops,
                        const std::array<float, 256>& lut, bool on_gpu) {
  for (std::size_t start = 0; start < order.size(); start += batch_size) {
    OcrStageTimer busy(OcrStage::RecognitionPrep);
    // The last batch may be short.
    const std::size_t count = std::min(batch_size, order.size() - start);
    const auto indices = order.subspan(start, count);
    std::vector<float> ratios;
    for (auto i : indices) ratios.push_back(crop_aspect_ratio(crops[i].width, crops[i].height));
    const std::uint32_t w = batch_width(ratios, on_gpu);
    // A GPU batch has the same number of slots even when fewer crops are left. The spare slots
    // stay at the zeros set below.
    const std::size_t slots = on_gpu ? kGpuBatchSize : count;
    const std::size_t plane = static_cast<std::size_t>(kInputHeight) * w;
    RecognitionBatch batch;
    batch.indices = indices;
    batch.count = count;
    batch.shape = {static_cast<std::int64_t>(slots), 3, kInputHeight, w};
    batch.data.assign(slots * 3 * plane, 0.0f);
    for (std::size_t k = 0; k < count; ++k) {
      const RgbView crop = crops[indices[k]];
      // At most `w`, so the row fits its slot. Columns from `t` to the end of the row keep the
      // zero fill, which is mid-grey on the table's -1 to 1 scale.
      const std::uint32_t t = crop_target_width(crop.width, crop.height, w);
      RgbImage resized;
      RgbView src = crop;
      // A crop that already has the wanted size is read in place, without a copy.
      if (!(crop.height == kInputHeight && crop.width == t)) {
        resized = resample_linear(crop, t, kInputHeight);
        src = resized.view();
      }
      float* slot = batch.data.data() + k * 3 * plane;
      for (std::uint32_t y = 0; y < kInputHeight && t > 0; ++y) {
        const std::uint8_t* row = src.pixels + static_cast<std::size_t>(y) * t * 3;
        // The pixels are interleaved RGB, while the tensor wants one plane per channel in the
        // order blue, green, red.
        float* b = slot + static_cast<std::size_t>(y) * w;
        float* g = b + plane;
        float* r = g + plane;
        for (std::uint32_t x = 0; x < t; ++x) {
          r[x] = lut[row[3 * x]];
          g[x] = lut[row[3 * x + 1]];
          b[x] = lut[row[3 * x + 2]];
        }
      }
    }
    // Stopped before send(), so time spent blocked on a full channel does not count as
    // preparation.
    busy.stop();
    if (auto* trace = ocr_stage_trace()) {
      trace->count(OcrCount::Batches, 1);
      trace->count(OcrCount::Crops, static_cast<std::int64_t>(count));
      // Counts padding and spare slots too, while CropColumns counts only filled columns; the gap
      // between them is the padding the model had to process.
      trace->count(OcrCount::InputColumns, static_cast<std::int64_t>(slots * w));
      for (auto i : indices)
        trace->count(OcrCount::CropColumns,
                     crop_target_width(crops[i].width, crops[i].height, w));
    }
    // False means the model thread has given up, so the remaining crops need no work.
    if (!channel.send(std::move(batch))) return;
  }
}

std::string shape_text(std::span<const std::int64_t> dims) {
  return fmt::format("[{}]", fmt::join(dims, ", "));
}

}  // namespace

// "a\nb\n" gives {NUL, "a", "b", " "}. An empty line is skipped without taking a class number, so
// the lines after it move down by one.
std::expected<std::vector<std::string>, std::string> parse_charset(std::string_view dictionary) {
  if (!text::is_valid_utf8(dictionary))
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  std::vector<std::string> charset;
  // Entry 0 stands for the CTC blank, which ctc_decode_row never prints. It shifts the first
  // dictionary character to class 1.
  charset.emplace_back(1, '\0');
  std::size_t pos = 0;
  while (pos <= dictionary.size()) {
    std::size_t nl = dictionary.find('\n', pos);
    if (nl == std::string_view::npos) nl = dictionary.size();
    std::string_view line = dictionary.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) {
      // Only the first code point of a line is kept. `len` is its length in bytes, filled in by
      // the decoder.
      std::size_t len = 1;
      text::decode_at(line, 0, len);
      charset.emplace_back(line.substr(0, len));
    }
    pos = nl + 1;
  }
  // The space is the last class, right after the dictionary's own characters.
  charset.emplace_back(" ");
  return charset;
}

std::array<float, 256> make_pixel_lut() {
  std::array<float, 256> lut{};
  // Maps 0 to -1 and 255 to 1, so a pixel costs one lookup instead of the arithmetic.
  for (int b = 0; b < 256; ++b) lut[b] = (static_cast<float>(b) / 255.0f - 0.5f) / 0.5f;
  return lut;
}

runtime::SessionSettings ocr_session_settings(int intra_op_threads) {
  runtime::SessionSettings settings;
  settings.intra_op_threads = intra_op_threads;
  settings.inter_op_threads = 1;
  // Batch widths change from run to run, while ONNX Runtime plans memory patterns for a given
  // input shape.
  settings.memory_pattern = false;
  return settings;
}

std::expected<RecognitionModel, std::string> check_recognition_model(
    const std::filesystem::path& model_path, const std::filesystem::path& dictionary_path,
    int intra_op_threads, bool gpu, std::optional<std::uint32_t> device_index) {
  const runtime::SessionSettings settings = ocr_session_settings(intra_op_threads);
  if (gpu) {
    // No DirectML on this platform; a GPU session can never be registered.
    (void)device_index;
    return std::unexpected(
        std::string("DirectML execution provider is not available on this platform"));
  }

  std::error_code ec;
  std::ifstream in(model_path, std::ios::binary);
  if (!in) {
    return std::unexpected(fmt::format("{}: {}", paths::path_in_message(model_path),
                                       std::generic_category().message(errno ? errno : ENOENT)));
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(fmt::format("{}: read error", paths::path_in_message(model_path)));

  // The patch gives the session the outputs "best_index" and "best_value", which
  // recognize_text_crops asks for by name.
  auto patched = patch_recognition_graph(bytes);
  if (!patched) return std::unexpected(std::string("unsupported recognition model"));
  auto session =
      runtime::OrtSessionHandle::create_from_bytes(std::as_bytes(std::span(*patched)), settings);
  if (!session) return std::unexpected(session.error().message);
  if (session->input_names().empty())
    return std::unexpected(std::string("recognition model has no input"));
  // Taken from the model, so no input name is fixed in the code.
  std::string input_name = session->input_names().front();

  std::ifstream dict(dictionary_path, std::ios::binary);
  if (!dict) {
    return std::unexpected(fmt::format("{}: {}", paths::path_in_message(dictionary_path),
                                       std::generic_category().message(errno ? errno : ENOENT)));
  }
  const std::string text((std::istreambuf_iterator<char>(dict)), std::istreambuf_iterator<char>());
  auto charset = parse_charset(text);
  if (!charset) return std::unexpected(charset.error());

  return RecognitionModel{std::move(*session), std::move(input_name), std::move(*charset),
                          make_pixel_lut(), gpu};
}

float crop_aspect_ratio(std::uint32_t width, std::uint32_t height) {
  // A height of 0 counts as 1, which avoids a division by zero: 100 x 0 gives 100.
  return static_cast<float>(width) / static_cast<float>(std::max<std::uint32_t>(height, 1));
}

// Returns crop indices from narrow to wide. Neighbours then have similar ratios, so a batch, which
// is as wide as its widest crop needs, wastes little on padding.
std::vector<std::size_t> recognition_order(std::span<const RgbView> crops) {
  std::vector<std::size_t> order(crops.size());
  std::vector<float> ratio(crops.size());
  for (std::size_t i = 0; i < crops.size(); ++i) {
    order[i] = i;
    ratio[i] = crop_aspect_ratio(crops[i].width, crops[i].height);
  }
  // Stable, so crops with equal ratios keep their input order. strong_order is a total order over
  // floats, as the sort requires of its comparison.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::strong_order(ratio[a], ratio[b]) < 0;
  });
  return order;
}

std::uint32_t batch_width(std::span<const float> aspect_ratios, bool on_gpu) {
  // The starting ratio is the floor: a batch of narrow crops still gets at least about
  // kMinBatchWidth columns.
  float ratio = static_cast<float>(kMinBatchWidth) / static_cast<float>(kInputHeight);
  for (float r : aspect_ratios) ratio = std::max(ratio, r);
  std::uint32_t w =
      std::min(saturate_u32(ratio * static_cast<float>(kInputHeight)), kMaxBatchWidth);
  // Rounds up to a multiple of 64: 321 becomes 384 and 320 stays. This leaves fewer distinct input
  // shapes.
  if (on_gpu) w = (w + 63) & ~63u;
  return w;
}

std::uint32_t crop_target_width(std::uint32_t width, std::uint32_t height, std::uint32_t batch_w) {
  const float t = std::ceil(crop_aspect_ratio(width, height) * static_cast<float>(kInputHeight));
  return std::min(batch_w, saturate_u32(t));
}

RgbImage resample_linear(RgbView src, std::uint32_t width, std::uint32_t height) {
  RgbImage out(width, height);
  // Also keeps zero sizes away from filter_taps, which divides by one of them.
  if (src.width == 0 || src.height == 0 || width == 0 || height == 0) return out;
  // Vertical pass into floats.
  const auto vtaps = filter_taps(src.height, height);
  // Already has the output height but still the source width. Keeping floats between the passes
  // means each value is rounded once, at the end.
  std::vector<float> mid(static_cast<std::size_t>(src.width) * height * 3, 0.0f);
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto& tap = vtaps[y];
    float* dst = mid.data() + static_cast<std::size_t>(y) * src.width * 3;
    for (std::size_t k = 0; k < tap.weights.size(); ++k) {
      const float w = tap.weights[k];
      if (w == 0.0f) continue;
      // Rows are taken as tightly packed, three bytes per pixel with no gap between rows.
      const std::uint8_t* row = src.pixels + static_cast<std::size_t>(tap.left + k) * src.width * 3;
      for (std::size_t x = 0; x < static_cast<std::size_t>(src.width) * 3; ++x)
        dst[x] += w * row[x];
    }
  }
  // Horizontal pass into bytes.
  const auto htaps = filter_taps(src.width, width);
  for (std::uint32_t y = 0; y < height; ++y) {
    const float* row = mid.data() + static_cast<std::size_t>(y) * src.width * 3;
    std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * width * 3;
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto& tap = htaps[x];
      float acc[3] = {0.0f, 0.0f, 0.0f};
      for (std::size_t k = 0; k < tap.weights.size(); ++k) {
        const float w = tap.weights[k];
        const float* px = row + static_cast<std::size_t>(tap.left + k) * 3;
        acc[0] += w * px[0];
        acc[1] += w * px[1];
        acc[2] += w * px[2];
      }
      for (int c = 0; c < 3; ++c) dst[3 * x + c] = to_byte(acc[c]);
    }
  }
  return out;
}

// Greedy CTC decoding: a run of the same class gives one character, and class 0 gives none. With a
// step width of 8, the classes 0 3 3 0 3 print charset[3] twice, the first from 8 to 24 and the
// second from 32 to 40.
RecognizedText ctc_decode_row(std::span<const std::int64_t> best_index,
                              std::span<const float> best_value,
                              std::span<const std::string> charset, float step_width) {
  RecognizedText out;
  // Starting from the blank lets a character in the very first step count as new.
  std::int64_t previous = 0;
  float sum = 0.0f;
  std::size_t n = 0;
  const std::size_t steps = std::min(best_index.size(), best_value.size());
  for (std::size_t s = 0; s < steps; ++s) {
    const std::int64_t i = best_index[s];
    // A negative index turns into a huge unsigned number, so the one size test below rejects both
    // ends.
    const auto u = static_cast<std::uint64_t>(i);
    const auto x1 = static_cast<float>(s + 1) * step_width;
    if (u < charset.size() && i != 0 && i != previous) {
      // Stores the byte offset and byte length within out.text, so it must come before the text is
      // extended.
      out.places.push_back({static_cast<std::uint32_t>(out.text.size()),
                            static_cast<std::uint32_t>(charset[u].size()),
                            static_cast<float>(s) * step_width, x1});
      out.text += charset[u];
      // Only the first step of a run adds to the confidence; later steps just widen the place.
      sum += best_value[s];
      ++n;
    } else if (i == previous && i != 0 && u < charset.size() && !out.places.empty()) {
      out.places.back().x1 = x1;  // the character's run goes on
    }
    // Set for blanks and rejected indices too. That is what lets a doubled letter through when a
    // blank lies between its two runs.
    previous = i;
  }
  // Text without characters has confidence 0 rather than 0 / 0.
  out.confidence = n > 0 ? sum / static_cast<float>(n) : 0.0f;
  return out;
}

std::expected<std::vector<RecognizedText>, std::string> recognize_text_crops(
    RecognitionModel& model, std::span<const RgbView> crops) {
  static const auto log = runtime::logger_for("marl_core::ocr_rec");
  const std::vector<std::size_t> order = recognition_order(crops);
  const std::size_t batch_size = model.on_gpu ? kGpuBatchSize : kCpuBatchSize;
  std::vector<std::optional<RecognizedText>> results(crops.size());

  BatchChannel channel;
  std::thread worker;
  try {
    // The thread holds references to locals of this function. Each path after this point has to
    // reach join() first, as destroying a joinable std::thread ends the process.
    worker = std::thread([&] {
      preprocess_batches(channel, order, batch_size, crops, model.pixel_lut, model.on_gpu);
      // Ends the receive loop below once the last batch has been taken.
      channel.close_sender();
    });
  } catch (const std::system_error& e) {
    return std::unexpected(fmt::format("Failed to start the recognition thread: {}", e.what()));
  }

  // The order matters: result 0 is read as int64 indices and result 1 as float values.
  static const std::vector<std::string> kOutputs = {"best_index", "best_value"};
  const std::vector<std::string> inputs = {model.input_name};
  std::size_t batches = 0;
  double model_ms = 0.0;
  double waited_ms = 0.0;
  std::optional<std::string> error;
  for (;;) {
    const auto wait_start = Clock::now();
    OcrStageTimer waiting(OcrStage::RecognitionWait);
    auto batch = channel.receive();
    waiting.stop();
    const auto received = Clock::now();
    waited_ms += std::chrono::duration<double, std::milli>(received - wait_start).count();
    if (!batch) break;

    // A lambda, so that a failure returns to the loop and not out of the function, which would
    // skip the join.
    auto run_batch = [&]() -> std::expected<void, std::string> {
      auto tensor = runtime::OrtTensor::wrap_floats(batch->data, batch->shape);
      if (!tensor) return std::unexpected(tensor.error().message);
      const runtime::OrtTensor* input_list[] = {&*tensor};
      OcrStageTimer running(OcrStage::RecognitionModel);
      auto outputs = model.session.run(inputs, input_list, kOutputs);
      running.stop();
      if (!outputs) return std::unexpected(outputs.error().message);
      OcrStageTimer decoding(OcrStage::Decoding);
      auto index_shape = (*outputs)[0].shape();
      if (!index_shape) return std::unexpected(index_shape.error().message);
      if (index_shape->size() != 2)
        return std::unexpected(
            fmt::format("unexpected recognition output shape {}", shape_text(*index_shape)));
      auto indices = (*outputs)[0].int64s();
      if (!indices) return std::unexpected(indices.error().message);
      auto values = (*outputs)[1].floats();
      if (!values) return std::unexpected(values.error().message);
      const auto steps = static_cast<std::size_t>(std::max<std::int64_t>((*index_shape)[1], 0));
      // Counts real crops only; rows that belong to spare slots are not read. The check keeps the
      // subspans below in range.
      const std::size_t needed = batch->count * steps;
      if (indices->size() < needed || values->size() < needed) {
        return std::unexpected(fmt::format("recognition output {} is shorter than its batch",
                                           shape_text(*index_shape)));
      }
      const auto width = static_cast<std::uint32_t>(batch->shape[3]);
      // Input columns covered by one time step: a width of 320 with 40 steps gives 8.
      const float columns_per_step =
          steps > 0 ? static_cast<float>(width) / static_cast<float>(steps) : 0.0f;
      for (std::size_t r = 0; r < batch->count; ++r) {
        const RgbView crop = crops[batch->indices[r]];
        const std::uint32_t t = crop_target_width(crop.width, crop.height, width);
        // Converts from resized columns to the crop's own pixels: with 8 columns per step, a crop
        // 640 wide that was resized to 320 moves 16 pixels per step.
        const float step_width =
            t > 0 ? columns_per_step * static_cast<float>(crop.width) / static_cast<float>(t)
                  : 0.0f;
        results[batch->indices[r]] =
            ctc_decode_row(indices->subspan(r * steps, steps), values->subspan(r * steps, steps),
                           model.charset, step_width);
      }
      return {};
    };
    auto done = run_batch();
    // Covers decoding as well as the model run, as the clock started when the batch arrived.
    model_ms += std::chrono::duration<double, std::milli>(Clock::now() - received).count();
    if (!done) {
      error = done.error();
      break;
    }
    ++batches;
  }
  // Must come before join(): after an error the worker may be blocked in send() and would
  // otherwise never finish.
  channel.close_receiver();
  log->debug("recognition: {} batches, model {:.0f}ms, waited {:.0f}ms for resizing", batches,
             model_ms, waited_ms);
  worker.join();
  if (error) return std::unexpected(*error);

  std::vector<RecognizedText> out;
  out.reserve(results.size());
  for (auto& r : results) {
    // Without an error each crop was in exactly one batch, so no slot is empty and `out` lines up
    // with `crops` index by index. No crops at all give an empty list.
    if (r) out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace marl_core::ocr_rec
