// A stand-in for the application in the update tests. Run with
// --wait-for-exit it waits for the lock file "instance.lock" beside itself
// (held by the test while "the old process" runs), then writes "launched.txt"
// beside itself: the text of "version.txt" beside it, then one argument a line.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  std::error_code ec;
  auto dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec) return 2;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--wait-for-exit") {
      int fd = ::open((dir / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 3;
    }
  }
  std::ifstream version_file(dir / "version.txt");
  std::stringstream version;
  version << version_file.rdbuf();
  std::ofstream out(dir / "launched.txt.tmp", std::ios::trunc);
  out << version.str();
  for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
  out.close();
  if (!out) return 4;
  std::filesystem::rename(dir / "launched.txt.tmp", dir / "launched.txt", ec);
  return ec ? 5 : 0;
}
