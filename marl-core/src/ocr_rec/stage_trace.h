#pragma once

// Where the time of reading a page by OCR goes, for the OCR benchmarks. While
// a benchmark has a trace switched on, each stage of a reading adds its
// duration to it; with none on (always, outside benchmarks) a stage costs
// one atomic load and no clock read.
//
//   ocr_rec::OcrStageTrace trace;
//   ocr_rec::set_ocr_stage_trace(&trace);
//   ... read pages ...
//   ocr_rec::set_ocr_stage_trace(nullptr);
//   trace.seconds(ocr_rec::OcrStage::DetectionModel);

#include <time.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace marl_core::ocr_rec {

enum class OcrStage : std::uint8_t {
  Render,             // the page drawn into a bitmap, then RGB pixels of it
  DetectionPrep,      // the image scaled to the detector's input and normalised
  DetectionModel,     // the detection network
  DetectionRegions,   // the probability map turned into text regions
  Crops,              // line crops cut out (and tall ones turned)
  RecognitionPrep,    // crops resampled into batches (the helper thread's busy time)
  RecognitionWait,    // the model thread waiting for a batch
  RecognitionModel,   // the recognition network
  Decoding,           // best classes decoded into text
  Lines,              // readings kept, split into words, placed on the page
};
inline constexpr std::size_t kOcrStageCount = 10;

// What the recognition network was given: crops, batches, and the columns
// of its input (batch slots times width, summed) against the columns the
// resampled crops fill (the rest is padding).
enum class OcrCount : std::uint8_t { Crops, Batches, InputColumns, CropColumns };
inline constexpr std::size_t kOcrCountCount = 4;

std::string_view ocr_stage_name(OcrStage stage);

// Nanoseconds of processor time the calling thread has used.
inline std::int64_t thread_cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class OcrStageTrace {
 public:
  // `cpu_ns`: the processor time of the thread that ran the stage (a busy
  // machine stretches the wall time of a stage, hardly its own work).
  void add(OcrStage stage, std::chrono::steady_clock::duration d, std::int64_t cpu_ns) {
    const auto i = static_cast<std::size_t>(stage);
    ns_[i].fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(),
                     std::memory_order_relaxed);
    cpu_ns_[i].fetch_add(cpu_ns, std::memory_order_relaxed);
  }
  double seconds(OcrStage stage) const {
    return static_cast<double>(ns_[static_cast<std::size_t>(stage)].load()) / 1e9;
  }
  double thread_cpu_seconds(OcrStage stage) const {
    return static_cast<double>(cpu_ns_[static_cast<std::size_t>(stage)].load()) / 1e9;
  }
  void count(OcrCount what, std::int64_t n) {
    counts_[static_cast<std::size_t>(what)].fetch_add(n, std::memory_order_relaxed);
  }
  std::int64_t counted(OcrCount what) const {
    return counts_[static_cast<std::size_t>(what)].load();
  }

 private:
  std::array<std::atomic<std::int64_t>, kOcrStageCount> ns_{};
  std::array<std::atomic<std::int64_t>, kOcrStageCount> cpu_ns_{};
  std::array<std::atomic<std::int64_t>, kOcrCountCount> counts_{};
};

// The trace the stages add to, or nullptr (the default: nothing is timed).
void set_ocr_stage_trace(OcrStageTrace* trace);
OcrStageTrace* ocr_stage_trace();

// Adds the time from its construction to its end (or to `stop()`) to the
// trace that was on when it was made.
class OcrStageTimer {
 public:
  explicit OcrStageTimer(OcrStage stage) : stage_(stage), trace_(ocr_stage_trace()) {
    if (trace_ != nullptr) {
      start_ = std::chrono::steady_clock::now();
      cpu_start_ = thread_cpu_ns();
    }
  }
  ~OcrStageTimer() { stop(); }
  OcrStageTimer(const OcrStageTimer&) = delete;
  OcrStageTimer& operator=(const OcrStageTimer&) = delete;

  void stop() {
    if (trace_ == nullptr) return;
    trace_->add(stage_, std::chrono::steady_clock::now() - start_, thread_cpu_ns() - cpu_start_);
    trace_ = nullptr;
  }

 private:
  OcrStage stage_;
  OcrStageTrace* trace_;
  std::chrono::steady_clock::time_point start_{};
  std::int64_t cpu_start_ = 0;
};

}  // namespace marl_core::ocr_rec
