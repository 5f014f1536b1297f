#include "testing/ocr_resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace marl_testing {
namespace {

bool has_ocr_resources(const std::filesystem::path& dir) {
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

std::filesystem::path make_onnx_test_model(std::string_view kind,
                                           const std::filesystem::path& dir) {
  const auto out = dir / (std::string(kind) + ".onnx");
  const std::string command = "/usr/bin/python3 '" MARL_SOURCE_DIR
                              "/testing/onnx_test_models.py' '" +
                              std::string(kind) + "' '" + out.string() + "'";
  const int rc = std::system(command.c_str());
  EXPECT_EQ(rc, 0) << command;
  return out;
}

}  // namespace marl_testing
