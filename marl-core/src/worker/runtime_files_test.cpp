// A worker that ran the inference runtime leaves nothing of the runtime's
// own behind: MarlPdf works offline, so no telemetry device id or queued
// events in the home folder and no debug log in the temporary folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "testing/ocr_resources.h"
#include "testing/pdf_fixtures.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "worker/protocol.h"
#include "worker/worker_process.h"

namespace marl_core::worker {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries_under(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    found.push_back(fs::relative(e.path(), dir).string());
  std::sort(found.begin(), found.end());
  return found;
}

TEST(WorkerRuntimeFiles, OcrWritesNothingIntoHomeOrTemp) {
  const fs::path resources = marl_testing::ocr_resource_dir();
  if (resources.empty() || !fs::exists(resources / "libonnxruntime.so.1"))
    GTEST_SKIP() << "no OCR resources set up";
  marl_testing::TempDir root;
  const fs::path home = root / "home", tmp = root / "tmp", data = root / "data";
  fs::create_directories(home);
  fs::create_directories(tmp);
  marl_testing::DocSpec doc;
  doc.pages.push_back(marl_testing::image_page());
  const fs::path scan = marl_testing::write_pdf(root / "scan.pdf", doc);

  marl_testing::ScopedEnv env;
  env.set("HOME", home.string());
  env.set("TMPDIR", tmp.string());
  env.set("XDG_DATA_HOME", data.string());  // the worker's own log goes there
  env.unset("XDG_CACHE_HOME");
  env.set("MARLPDF_RESOURCE_DIR", resources.string());
  auto worker = spawn_worker_process(MARL_BINARY_DIR "/marlpdf");
  ASSERT_TRUE(worker.has_value()) << worker.error().message;
  // The OCR engine creates the runtime's environment.
  auto reply = call_worker(**worker, encode_worker_request(request::Ocr{scan, {1}, 150, {}}),
                           std::chrono::seconds(120));
  ASSERT_TRUE(reply.has_value()) << reply.error();
  ASSERT_TRUE(std::holds_alternative<response::OcrDone>(*reply));
  worker->reset();  // the worker ends when its input closes

  EXPECT_EQ(entries_under(home), std::vector<std::string>{});
  EXPECT_EQ(entries_under(tmp), std::vector<std::string>{});
}

}  // namespace
}  // namespace marl_core::worker
