/*
 * Holds the process-wide pointer to the trace that stages add to, null until one is set, and names
 * the stages.
 */
#include "ocr_rec/stage_trace.h"

namespace marl_core::ocr_rec {
namespace {

std::atomic<OcrStageTrace*> g_trace{nullptr};

}  // namespace

std::string_view ocr_stage_name(OcrStage stage) {
  switch (stage) {
    case OcrStage::Render: return "render";
    case OcrStage::DetectionPrep: return "detection prep";
    case OcrStage::DetectionModel: return "detection model";
    case OcrStage::DetectionRegions: return "text regions";
    case OcrStage::Crops: return "crops";
    case OcrStage::RecognitionPrep: return "recognition prep";
    case OcrStage::RecognitionWait: return "recognition wait";
    case OcrStage::RecognitionModel: return "recognition model";
    case OcrStage::Decoding: return "decoding";
    case OcrStage::Lines: return "lines and words";
  }
  return "?";
}

// Release pairs with the acquire below, so a thread that sees the pointer also sees the
// constructed trace. Timers keep the pointer they read, so the trace must outlive them.
void set_ocr_stage_trace(OcrStageTrace* trace) { g_trace.store(trace, std::memory_order_release); }

OcrStageTrace* ocr_stage_trace() { return g_trace.load(std::memory_order_acquire); }

}  // namespace marl_core::ocr_rec
