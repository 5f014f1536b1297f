// Qt stays in the GUI process: the executable links no Qt (the GUI is the
// library it loads in GUI mode), so a worker the GUI starts maps none.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "testing/app_process.h"
#include "testing/pdf_fixtures.h"
#include "testing/temp_dir.h"
#include "worker/worker_pool.h"

namespace marlpdf::controller {
namespace {

bool maps_qt(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/libQt6") != std::string::npos) return true;
  }
  return false;
}

TEST(QtFreeWorker, AWorkerStartedByTheGuiMapsNoQt) {
  // This process links the GUI library, so the check does see Qt.
  ASSERT_TRUE(maps_qt(::getpid()));

  marl_testing::TempDir dir;
  marl_testing::DocSpec doc;
  doc.pages = {marl_testing::text_page({"Text"})};
  const auto pdf = marl_testing::write_pdf(dir / "a.pdf", doc);
  auto pool = marl_core::worker::create_worker_pool(marl_testing::marlpdf_path());
  ASSERT_TRUE(pool) << pool.error().message;
  // One answered request: the child runs the worker, not the image it was
  // copied from before exec.
  auto outline = marl_core::worker::request_outline(**pool, pdf);
  ASSERT_TRUE(outline) << outline.error().message;
  EXPECT_FALSE(maps_qt((*pool)->interactive->child_pid()));
  EXPECT_FALSE(maps_qt((*pool)->background->child_pid()));
}

}  // namespace
}  // namespace marlpdf::controller
