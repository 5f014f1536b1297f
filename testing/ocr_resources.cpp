/*
 * Finds a build folder that holds the OCR library and models, and gives it to tests through an
 * environment variable or as a copy they can change. ocr_resource_dir() alone decides where the
 * real files are, and the other functions ask it again on each call. A separate helper runs a
 * Python script that generates ONNX models.
 */
#include "testing/ocr_resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace marl_testing {
namespace {

bool has_ocr_resources(const std::filesystem::path& dir) {
  // With an error code, a path that cannot be queried counts as missing instead of throwing.
  std::error_code ec;
  return std::filesystem::exists(dir / "libonnxruntime.so.1", ec) &&
         std::filesystem::exists(dir / "models" / "pp-ocrv6_small_rec.onnx", ec) &&
         std::filesystem::exists(dir / "models" / "pp-ocrv6_small_det.onnx", ec) &&
         std::filesystem::exists(dir / "models" / "ppocrv6_dict.txt", ec);
}

}  // namespace

std::filesystem::path ocr_resource_dir() {
  for (const std::filesystem::path& dir :
       {std::filesystem::path(MARL_BINARY_DIR), std::filesystem::path(MARL_SOURCE_DIR) / "build"}) {
    if (has_ocr_resources(dir)) return std::filesystem::absolute(dir);
  }
  return {};
}

void use_ocr_resources() {
  const auto dir = ocr_resource_dir();
  if (!dir.empty()) ::setenv("MARLPDF_RESOURCE_DIR", dir.c_str(), 1);
}

namespace {
constexpr const char* kOcrModelFiles[] = {"pp-ocrv6_small_det.onnx", "pp-ocrv6_small_rec.onnx",
                                          "ppocrv6_dict.txt"};
}  // namespace

bool copy_ocr_resources(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  const fs::path real = ocr_resource_dir();
  if (real.empty()) return false;
  fs::create_directories(dir / "models");
  // create_symlink() throws when the link exists, so `dir` must not hold these links yet.
  for (const char* lib : {"libonnxruntime.so.1", "libpdfium.so"})
    if (fs::exists(real / lib)) fs::create_symlink(real / lib, dir / lib);
  restore_ocr_models(dir);
  return true;
}

void restore_ocr_models(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  // Needs OCR resources to be present; copy_ocr_resources() checks that before it calls this.
  const fs::path real = ocr_resource_dir() / "models";
  for (const char* name : kOcrModelFiles)
    fs::copy_file(real / name, dir / "models" / name, fs::copy_options::overwrite_existing);
}

std::filesystem::path make_onnx_test_model(std::string_view kind,
                                           const std::filesystem::path& dir) {
  const auto out = dir / (std::string(kind) + ".onnx");
  const std::string command = "/usr/bin/python3 '" MARL_SOURCE_DIR
                              "/testing/onnx_test_models.py' '" +
                              std::string(kind) + "' '" + out.string() + "'";
  const int rc = std::system(command.c_str());
  // A failed command is recorded without ending the test, so the path is returned even when no
  // model was written there.
  EXPECT_EQ(rc, 0) << command;
  return out;
}

}  // namespace marl_testing
