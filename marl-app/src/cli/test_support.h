#pragma once

// Runs the real marlpdf executable of this build for the tests of the
// window-less modes, with the build's resource folder, a temporary data
// folder and a temporary system temp folder.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/ocr_resources.h"
#include "testing/temp_dir.h"

namespace marlpdf::cli::test {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  return lines;
}

// Runs build/marlpdf with `args`; HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and
// TMPDIR point into `root`, the resources at the build's resource folder,
// and the model hub at a loopback address where nothing listens (so no run
// reaches the public hub) unless `extra_env` names one; `extra_env` adds
// NAME=VALUE entries, each in place of a default of the same name.
inline RunResult run_marlpdf(const marl_testing::TempDir& root,
                             const std::vector<std::string>& args,
                             const std::vector<std::string>& extra_env = {}) {
  fs::create_directories(root / "home");
  fs::create_directories(root / "tmp");
  std::vector<std::string> env = {
      "HOME=" + (root / "home").string(),
      "XDG_DATA_HOME=" + (root / "home" / "data").string(),
      "XDG_CONFIG_HOME=" + (root / "home" / "config").string(),
      "TMPDIR=" + (root / "tmp").string(),
      "MARLPDF_RESOURCE_DIR=" + marl_testing::ocr_resource_dir().string(),
      "PATH=/usr/bin:/bin",
  };
  // The sanitizer build's settings (the leak suppressions) reach the
  // program and its workers.
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  for (const auto& extra : extra_env) {  // an entry of `extra_env` replaces its default
    const std::string name = extra.substr(0, extra.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
  }
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  if (std::none_of(extra_env.begin(), extra_env.end(),
                   [](const std::string& e) { return e.starts_with("MARLPDF_MODEL_HUB="); })) {
    env.push_back("MARLPDF_MODEL_HUB=https://127.0.0.1:1");
  }
  std::vector<std::string> argv = {std::string(MARL_BINARY_DIR) + "/marlpdf"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  const fs::path out = root / "stdout.txt", err = root / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  RunResult r;
  if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) == 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  r.out = marl_testing::read_file_bytes(out);
  r.err = marl_testing::read_file_bytes(err);
  return r;
}

inline std::string fmt_iteration_pattern(int run) {
  const std::string number = run < 10 ? " " + std::to_string(run) : std::to_string(run);
  return "  Iteration " + number + R"(: \d+\.\d\d ms \(\d+ words, \d+ chars\))";
}

// Whether a folder the modes make for themselves (".tmp" and 6 characters)
// is left in `dir`.
inline bool mode_temp_folder_left(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.size() == 10 && name.rfind(".tmp", 0) == 0) return true;
  }
  return false;
}

// A resource folder in `root` with the build's native libraries and no
// "models": what an installation without the OCR models looks like.
inline fs::path resources_without_models(const marl_testing::TempDir& root) {
  const fs::path dir = root / "resources-without-models";
  fs::create_directories(dir);
  for (const char* lib : {"libpdfium.so", "libonnxruntime.so.1"})
    fs::create_symlink(marl_testing::ocr_resource_dir() / lib, dir / lib);
  return dir;
}

// The resources with their OCR models, the detection model's bytes damaged:
// every OCR request fails in the worker with an Error reply.
inline fs::path resources_with_a_damaged_model(const marl_testing::TempDir& root) {
  const fs::path dir = resources_without_models(root);
  fs::create_directories(dir / "models");
  for (const auto& entry : fs::directory_iterator(marl_testing::ocr_resource_dir() / "models"))
    fs::create_symlink(entry.path(), dir / "models" / entry.path().filename());
  const fs::path det = dir / "models" / "pp-ocrv6_small_det.onnx";
  fs::remove(det);
  std::ofstream(det) << "not a model";
  return dir;
}

inline bool resources_present() {
  const fs::path dir = marl_testing::ocr_resource_dir();
  return !dir.empty() && fs::exists(dir / "libpdfium.so") &&
         fs::exists(dir / "libonnxruntime.so.1");
}

}  // namespace marlpdf::cli::test
