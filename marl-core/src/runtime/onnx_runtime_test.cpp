/*
 * Exercises session creation, model runs and tensor wrapping against a real ONNX Runtime library,
 * then the failure path when the resource folder holds no such library. The fixture tests share
 * one process, and with it the library binding made by the first use, so a change of the
 * environment between them does not move it. The missing-library test therefore does its work in a
 * child process that starts without a binding, and hands its verdict back through the exit code.
 */
#include "runtime/onnx_runtime.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "testing/ocr_resources.h"
#include "testing/temp_dir.h"

namespace marl_core::runtime {
namespace {

class OnnxRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    marl_testing::use_ocr_resources();
    // A skip raised in SetUp keeps the test body from running, so a machine without the library
    // reports these tests as skipped, not failed.
    if (marl_testing::ocr_resource_dir().empty()) GTEST_SKIP() << "no ONNX Runtime set up";
  }
};

TEST_F(OnnxRuntime, BindsTheResourceFolderLibraryOncePerProcess) {
  const auto first = onnx_runtime_library_path();
  EXPECT_EQ(first, marl_testing::ocr_resource_dir() / kOnnxRuntimeLibraryName);
  EXPECT_TRUE(first.is_absolute());
  // Later calls keep the first binding, whatever the environment says now.
  marl_testing::TempDir other;
  ::setenv("MARLPDF_RESOURCE_DIR", other.path().c_str(), 1);
  // The variable now names an empty temporary folder; a second lookup here would lose the path
  // that `first` recorded.
  ensure_onnx_runtime_initialised();
  EXPECT_EQ(onnx_runtime_library_path(), first);
  // setenv outlives the test body, so the resource set-up is repeated for the tests that follow in
  // this process.
  marl_testing::use_ocr_resources();
}

TEST_F(OnnxRuntime, RunsAModelAndReportsItsErrors) {
  marl_testing::TempDir dir;
  const auto model = marl_testing::make_onnx_test_model("opset17", dir.path());
  auto session = OrtSessionHandle::create_from_file(model, {2, 1, false});
  ASSERT_TRUE(session) << session.error().message;
  EXPECT_EQ(session->input_names(), std::vector<std::string>{"x"});
  EXPECT_EQ(session->output_names(), std::vector<std::string>{"probabilities_x"});

  // Four floats fill the shape 1 x 2 x 2 exactly.
  std::vector<float> x = {0.0f, 0.0f, 1.0f, 1.0f};
  const std::int64_t shape[] = {1, 2, 2};
  auto tensor = OrtTensor::wrap_floats(x, shape);
  ASSERT_TRUE(tensor);
  // The pointer refers to the tensor inside `tensor`, which has to stay alive for both runs below.
  const OrtTensor* inputs[] = {&*tensor};
  auto out = session->run(session->input_names(), inputs, session->output_names());
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(*(*out)[0].shape(), (std::vector<std::int64_t>{1, 2, 2}));
  auto values = (*out)[0].floats();
  ASSERT_TRUE(values);
  // The input holds zeros and ones but the model must answer 0.5 everywhere, so an output that
  // merely echoed the input would fail.
  for (float v : *values) EXPECT_FLOAT_EQ(v, 0.5f);
  EXPECT_FALSE((*out)[0].int64s()) << "the element type is checked";

  struct Case {
    const char* name;
    std::expected<OrtSessionHandle, OrtError> result;
  };
  const std::vector<std::byte> garbage(64, std::byte{0x0B});
  // Both creations run while the table is built; their errors stay in `result` until the loop
  // reads them.
  Case cases[] = {
      {"missing file", OrtSessionHandle::create_from_file(dir / "missing.onnx", {})},
      {"not a model", OrtSessionHandle::create_from_bytes(garbage, {})},
  };
  for (auto& c : cases) {
    // ASSERT stops here on an unexpected success, because error() may only be read when no value
    // is held.
    ASSERT_FALSE(c.result) << c.name;
    EXPECT_FALSE(c.result.error().message.empty()) << c.name;
  }
  // A wrong input name is the runtime's error, not a crash.
  const std::string wrong[] = {"nope"};
  // Tensor and output names are those of the good run, so only the input name can cause the
  // failure.
  auto bad_run = session->run(wrong, inputs, session->output_names());
  ASSERT_FALSE(bad_run);
  EXPECT_FALSE(bad_run.error().message.empty());
}

TEST_F(OnnxRuntime, TensorShapeMustMatchTheBuffer) {
  // Two floats are 8 bytes while a shape of 3 needs 12, which gives the numbers in the expected
  // message.
  std::vector<float> two(2);
  const std::int64_t three[] = {3};
  auto t = OrtTensor::wrap_floats(two, three);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message, "tensor data of 8 bytes does not match a shape of 3 elements");
  const std::int64_t negative[] = {-1};
  EXPECT_FALSE(OrtTensor::wrap_floats(two, negative));
}

// In a fresh process whose resource folder has no runtime library, session
// builds fail with a message; nothing is loaded from the system's search path.
TEST(OnnxRuntimeMissing, SessionBuildFailsWithAMessage) {
  // This style runs the test again from its start in the child, so the child creates its own
  // `empty` folder before it reaches EXPECT_EXIT.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // re-run in a new process
  marl_testing::TempDir empty;
  // With "models" present, the library is what the folder lacks.
  std::filesystem::create_directories(empty / "models");
  EXPECT_EXIT(
      {
        ::setenv("MARLPDF_RESOURCE_DIR", empty.path().c_str(), 1);
        const std::vector<std::byte> bytes(4);
        auto s = OrtSessionHandle::create_from_bytes(bytes, {});
        const bool ok = !s && s.error().message.rfind("ONNX Runtime is unavailable: ", 0) == 0 &&
                        onnx_runtime_library_path().empty();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace marl_core::runtime
