#pragma once

// The native OCR resources (ONNX Runtime, the OCR models and dictionary) and
// small generated ONNX models for tests.

#include <filesystem>
#include <string_view>

namespace marl_testing {

// A resource folder holding libonnxruntime.so.1 and models/: this build's own
// folder when set up, else the main build of the source tree. Empty when
// neither has them.
std::filesystem::path ocr_resource_dir();

// Points MARLPDF_RESOURCE_DIR at ocr_resource_dir() for this process (the
// runtime binds its library once, on first use).
void use_ocr_resources();

// Lays a resource folder at `dir` as the real one for OCR: links to its
// libraries and copies of its OCR models and dictionary, which a test may
// then damage or remove. False when there are no OCR resources here.
bool copy_ocr_resources(const std::filesystem::path& dir);

// Puts the real OCR models and dictionary back into `dir`'s "models".
void restore_ocr_models(const std::filesystem::path& dir);

// Writes a generated model of `kind` (see testing/onnx_test_models.py) into
// `dir` and returns its path; fails the calling test when Python cannot make it.
std::filesystem::path make_onnx_test_model(std::string_view kind, const std::filesystem::path& dir);

}  // namespace marl_testing
