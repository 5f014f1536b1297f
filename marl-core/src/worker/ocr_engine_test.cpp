/*
 * Checks the OCR engine's set-up from its small rules up to real engines: thread count, the GPU
 * attempt file, the device choice, then building, falling back and failing. DeviceChoice gives a
 * test a private home and an empty resource folder, so the attempt file starts out absent and the
 * library size counts as 0. EngineBuild adds links to the real models and runtime library on top
 * of that. A fresh ResourceSlot and failure flag stand for a new worker process, while reusing the
 * pair stands for a later request to the same one.
 */
#include "worker/ocr_engine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "testing/ocr_resources.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "update/update_types.h"

namespace marl_core::worker {
namespace {

// Binary mode, so contents are compared byte for byte. A file that cannot be opened reads as an
// empty string.
std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file on
// return. Parent folders must exist, and a symlink is written through to its target.
void write_text(const std::filesystem::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

TEST(OcrThreads, ClampedToOneToFour) {
  const std::pair<unsigned, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {4, 4}, {16, 4}};
  for (auto [logical, want] : cases) EXPECT_EQ(ocr_thread_count(logical), want) << logical;
}

TEST(GpuAttempts, ParsesTheCountOfTheCurrentIdentity) {
  const std::string id = "0.5.1-20000000";
  struct Case {
    const char* name;
    std::string content;
    std::uint32_t want;
  };
  // The text is split at its first space. In "  +1 " the rest is " +1 ", trimmed to "+1", and one
  // plus sign is dropped, leaving 1. "++1" still has a sign after that and is refused, as is "-1",
  // because the number is parsed as unsigned. 4294967295 is the largest 32-bit value; one more
  // gives 0 and does not wrap.
  const std::vector<Case> cases = {
      {"count 1", id + " 1", 1},
      {"count 2", id + " 2", 2},
      {"two spaces, plus sign, trailing space", id + "  +1 ", 1},
      {"negative", id + " -1", 0},
      {"not a number", id + " x", 0},
      {"no space", id, 0},
      {"other identity", "0.5.0-20000000 1", 0},
      {"empty number", id + " ", 0},
      {"lone sign", id + " +", 0},
      {"largest value", id + " 4294967295", 4294967295u},
      {"too large", id + " 4294967296", 0},
      {"trailing newline", id + " 3\n", 3},
      {"double sign", id + " ++1", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_gpu_attempts(c.content, id), c.want) << c.name;
}

class DeviceChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("XDG_DATA_HOME", (home_ / "data").string());
    env_.set("HOME", home_.path().string());
    env_.set("MARLPDF_RESOURCE_DIR", resources_.path().string());
    // An override from the developer's shell would otherwise bypass the attempt file in these
    // tests.
    env_.unset("MARLPDF_OCR_GPU");
  }
  // Spelled out here and not taken from gpu_attempts_path, so that the tests also pin down where
  // the file lies.
  std::filesystem::path attempts_file() {
    return home_ / "data" / "MarlPdf" / "data" / "ocr-gpu-attempts";
  }

  marl_testing::TempDir home_;
  marl_testing::TempDir resources_;
  marl_testing::ScopedEnv env_;
};

// The version is the one the update check reports: a new version starts
// the guard's count afresh.
TEST_F(DeviceChoice, IdentityIsTheVersionAndTheRuntimeLibrarySize) {
  const std::string version(update::application_version);
  // The resource folder is still empty, and a missing library counts as size 0.
  EXPECT_EQ(onnx_runtime_identity(), version + "-0");
  // Only the size of the library matters for the identity, so 1234 filler bytes will do; nothing
  // loads the file.
  write_text(resources_ / "libonnxruntime.so.1", std::string(1234, 'x'));
  EXPECT_EQ(onnx_runtime_identity(), version + "-1234");
  const auto path = gpu_attempts_path();
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, attempts_file());
  write_gpu_attempts(*path, 1);
  EXPECT_EQ(read_text(*path), version + "-1234 1");
  EXPECT_EQ(read_gpu_attempts(*path), 1u);
}

// Like every file of the program, the count is the user's alone, also one
// that an earlier build left readable by all; the folders it makes are 0700.
TEST_F(DeviceChoice, TheAttemptFileIsTheUsersAlone) {
  namespace fs = std::filesystem;
  // The second round starts from a file readable by group and others, where merely rewriting the
  // contents would leave its mode as it was.
  for (bool left_open : {false, true}) {
    SCOPED_TRACE(left_open ? "an open file from an earlier build" : "no file yet");
    fs::remove_all(home_ / "data");
    if (left_open) {
      fs::create_directories(attempts_file().parent_path());
      write_text(attempts_file(), "0.5.1-0 1");
      fs::permissions(attempts_file(), fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::others_read);
    }
    const auto path = gpu_attempts_path();
    ASSERT_TRUE(path);
    write_gpu_attempts(*path, 2);
    EXPECT_EQ(read_gpu_attempts(*path), 2u);
    // The mask keeps the nine permission bits, so special bits such as set-group-ID do not disturb
    // the comparison.
    EXPECT_EQ(fs::status(*path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // In the other round the test itself made the folders with create_directories, so their mode
    // says nothing about gpu_attempts_path.
    if (!left_open)
      for (const fs::path& folder :
           {home_ / "data", home_ / "data" / "MarlPdf", path->parent_path()})
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all)
            << folder;
  }
}

TEST_F(DeviceChoice, FollowsTheOverrideAndTheAttemptFile) {
  // The version is written out and the size is 0 because resources_ is empty. It has to match
  // application_version, or the stored counts would belong to another identity and read as 0.
  const std::string id = "0.5.1-0";
  struct Case {
    const char* name;
    std::optional<std::string> env;
    std::optional<std::string> before;  // file content, none: no file
    OcrDevice device;
    std::optional<std::string> after;
  };
  // Without an override, a count below 2 is raised by one before the GPU is tried (none becomes 1,
  // 1 becomes 2), and from 2 on the CPU is chosen with no write. An override leaves the file as it
  // is: just "0" means CPU, while "00" and the empty value mean GPU. An override that is not UTF-8
  // is ignored, so its row ends on the CPU through the stored count of 2.
  const std::vector<Case> cases = {
      {"forced CPU leaves the file alone", "0", id + " 2", OcrDevice::Cpu, id + " 2"},
      {"forced CPU does not create the file", "0", std::nullopt, OcrDevice::Cpu, std::nullopt},
      {"no file: first guarded attempt", std::nullopt, std::nullopt, OcrDevice::Gpu, id + " 1"},
      {"count 1 becomes 2, GPU tried", std::nullopt, id + " 1", OcrDevice::Gpu, id + " 2"},
      {"count 2: CPU, file unchanged", std::nullopt, id + " 2", OcrDevice::Cpu, id + " 2"},
      {"count 7: CPU, file unchanged", std::nullopt, id + " 7", OcrDevice::Cpu, id + " 7"},
      {"other identity counts 0", std::nullopt, "0.4.0-99 5", OcrDevice::Gpu, id + " 1"},
      {"padded plus one counts 1", std::nullopt, id + "  +1 ", OcrDevice::Gpu, id + " 2"},
      {"minus one counts 0", std::nullopt, id + " -1", OcrDevice::Gpu, id + " 1"},
      {"no space counts 0", std::nullopt, "garbage", OcrDevice::Gpu, id + " 1"},
      {"not UTF-8 counts 0", std::nullopt, id + " 2\xff", OcrDevice::Gpu, id + " 1"},
      {"forced GPU with 1", "1", id + " 2", OcrDevice::Gpu, id + " 2"},
      {"forced GPU with 00", "00", id + " 2", OcrDevice::Gpu, id + " 2"},
      {"forced GPU with empty value", "", id + " 2", OcrDevice::Gpu, id + " 2"},
      {"not UTF-8 value is ignored", "\xff", id + " 2", OcrDevice::Cpu, id + " 2"},
  };
  for (const auto& c : cases) {
    // Cases share one home, so the previous file must go first; removing an absent file is no
    // error.
    std::filesystem::remove(attempts_file());
    if (c.env) {
      env_.set("MARLPDF_OCR_GPU", *c.env);
    } else {
      env_.unset("MARLPDF_OCR_GPU");
    }
    if (c.before) {
      std::filesystem::create_directories(attempts_file().parent_path());
      write_text(attempts_file(), *c.before);
    }
    EXPECT_EQ(begin_ocr_device_choice(), c.device) << c.name;
    if (c.after) {
      EXPECT_EQ(read_text(attempts_file()), *c.after) << c.name;
    } else {
      EXPECT_FALSE(std::filesystem::exists(attempts_file())) << c.name;
    }
  }
}

// A regular file stands where the folders would have to be made, for HOME as well, so the attempt
// path cannot be created. The choice is then the GPU with nothing recorded.
TEST_F(DeviceChoice, WithoutADataFolderTheGpuIsTriedUncounted) {
  write_text(home_ / "not-a-folder", "x");
  env_.set("XDG_DATA_HOME", (home_ / "not-a-folder").string());
  env_.set("HOME", (home_ / "not-a-folder").string());
  EXPECT_FALSE(gpu_attempts_path());
  EXPECT_EQ(begin_ocr_device_choice(), OcrDevice::Gpu);
  EXPECT_EQ(pick_directml_adapter(), std::nullopt);
}

// ---- building real engines -------------------------------------------------------

class EngineBuild : public DeviceChoice {
 protected:
  // Links the real files into the temporary resource folder, so a test can remove or replace a
  // model there and leave the real one alone.
  void SetUp() override {
    DeviceChoice::SetUp();
    marl_testing::use_ocr_resources();  // binds the runtime library once
    real_ = marl_testing::ocr_resource_dir();
    if (real_.empty()) GTEST_SKIP() << "no OCR resources set up";
    // Set again after the calls above, so that resource lookups from here on use the temporary
    // folder whatever the variable held in between.
    env_.set("MARLPDF_RESOURCE_DIR", resources_.path().string());
    std::filesystem::create_directories(resources_ / "models");
    for (const char* name : {kOcrDetectionModel, kOcrRecognitionModel, kOcrDictionary})
      std::filesystem::create_symlink(real_ / "models" / name, resources_ / "models" / name);
    std::filesystem::create_symlink(real_ / "libonnxruntime.so.1",
                                    resources_ / "libonnxruntime.so.1");
    // Taken after the library is linked: the size is read through the link, so the identity
    // carries the real library's size.
    id_ = onnx_runtime_identity();
  }
  std::filesystem::path real_;
  std::string id_;
};

// In the first case the device choice writes 1, the build stops for lack of an adapter and the
// fallback overwrites the count with 2. A forced GPU try skips the count but ends in the same
// fallback. A forced CPU touches no file.
TEST_F(EngineBuild, GpuAttemptFallsBackToTheCpuAndRecordsTwo) {
  struct Case {
    const char* name;
    std::optional<std::string> env;
    std::optional<std::string> before;
    std::optional<std::string> after;
  };
  const std::vector<Case> cases = {
      {"guarded attempt on a machine without an adapter", std::nullopt, std::nullopt, id_ + " 2"},
      {"forced GPU although the count is 2", "1", id_ + " 2", id_ + " 2"},
      {"forced CPU", "0", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(attempts_file());
    if (c.env) {
      env_.set("MARLPDF_OCR_GPU", *c.env);
    } else {
      env_.unset("MARLPDF_OCR_GPU");
    }
    if (c.before) {
      std::filesystem::create_directories(attempts_file().parent_path());
      write_text(attempts_file(), *c.before);
    }
    ResourceSlot slot;
    bool failed = false;
    auto engine = get_ocr_engine(slot, failed);
    // Asserted before the engine is used below, since dereferencing an expected that holds an
    // error is undefined.
    ASSERT_TRUE(engine) << c.name << ": " << engine.error();
    EXPECT_FALSE((*engine)->on_gpu()) << c.name;
    EXPECT_FALSE((*engine)->gpu_confirmed) << c.name;
    EXPECT_EQ(slot.get<OcrEngine>(), *engine) << c.name;
    if (c.after) {
      EXPECT_EQ(read_text(attempts_file()), *c.after) << c.name;
    } else {
      EXPECT_FALSE(std::filesystem::exists(attempts_file())) << c.name;
    }
    // A filled slot is reused as it is.
    auto again = get_ocr_engine(slot, failed);
    ASSERT_TRUE(again);
    // The same pointer, not just an equal engine: the second call returned before the device
    // choice and built nothing.
    EXPECT_EQ(*again, *engine);
  }
}

// Each of the three files is taken away in turn, which shows that the lack of one alone is enough.
// Forcing the CPU keeps the GPU fallback out of the result.
TEST_F(EngineBuild, MissingModelFileFailsTheWorkerForGood) {
  env_.set("MARLPDF_OCR_GPU", "0");
  const auto models = resources_ / "models";
  for (const char* name : {kOcrDetectionModel, kOcrRecognitionModel, kOcrDictionary}) {
    std::filesystem::remove(models / name);
    ResourceSlot slot;
    bool failed = false;
    auto r = get_ocr_engine(slot, failed);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(),
              "OCR models not found in " + models.string() + ". Run fetch-runtime first.")
        << name;
    EXPECT_TRUE(failed) << name;
    // Restored, yet the same worker keeps refusing.
    std::filesystem::create_symlink(real_ / "models" / name, models / name);
    // The failure flag is looked at before the files, so putting the link back does not help this
    // worker. The link also has to be back for the next round of the loop.
    auto later = get_ocr_engine(slot, failed);
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error(), "OCR initialization previously failed");
    EXPECT_FALSE(slot.has_value());
    // A new worker (fresh state) finds the files.
    bool fresh_failed = false;
    EXPECT_TRUE(get_ocr_engine(slot, fresh_failed)) << name;
  }
}

// Unlike a missing file, a file that is present but unusable leaves the flag unset, so a repaired
// file is picked up by the same worker.
TEST_F(EngineBuild, BrokenModelFilesGiveTheirErrorsAndAllowARetry) {
  env_.set("MARLPDF_OCR_GPU", "0");
  const auto models = resources_ / "models";
  marl_testing::TempDir tmp;
  const auto unsupported = marl_testing::make_onnx_test_model("opset18", tmp.path());
  struct Case {
    const char* name;
    const char* file;
    std::optional<std::filesystem::path> replacement;  // none: garbage bytes
    std::string want_prefix;
  };
  // Errors from the recognition half, the dictionary included, come through as they are, while a
  // detection error gets its prefix in create_ocr_engine. The detection row gets that far because
  // the recognition files are intact and are checked first.
  const std::vector<Case> cases = {
      {"recognition model of another structure", kOcrRecognitionModel, unsupported,
       "unsupported recognition model"},
      {"recognition model of garbage", kOcrRecognitionModel, std::nullopt,
       "unsupported recognition model"},
      {"detection model of garbage", kOcrDetectionModel, std::nullopt,
       "Failed to create detection predictor: "},
      {"dictionary not UTF-8", kOcrDictionary, std::nullopt, "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    // The link must go before anything is written: write_text would follow it and overwrite the
    // real model. remove deletes the link and not its target.
    std::filesystem::remove(models / c.file);
    if (c.replacement) {
      std::filesystem::copy_file(*c.replacement, models / c.file);
    } else {
      // The leading 0xff cannot occur in UTF-8, so the same bytes serve as a broken model and as a
      // broken dictionary.
      write_text(models / c.file, "\xff\xfe not a model \x0b\x0c");
    }
    ResourceSlot slot;
    bool failed = false;
    auto r = get_ocr_engine(slot, failed);
    ASSERT_FALSE(r) << c.name;
    // rfind with position 0 can match only at the start, which makes this a prefix test; the rest
    // of the message may vary.
    EXPECT_EQ(r.error().rfind(c.want_prefix, 0), 0u) << c.name << ": " << r.error();
    EXPECT_FALSE(failed) << c.name;
    EXPECT_FALSE(slot.has_value()) << c.name;
    std::filesystem::remove(models / c.file);
    std::filesystem::create_symlink(real_ / "models" / c.file, models / c.file);
    // The same slot and flag as in the failed call, so this succeeds only if that call left both
    // untouched.
    EXPECT_TRUE(get_ocr_engine(slot, failed)) << c.name << ": the next request tries again";
  }
}

}  // namespace
}  // namespace marl_core::worker
