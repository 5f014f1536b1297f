// A file system of one file, "doc.pdf", whose reads fail with EIO from a
// given offset on (up to FAIL_TO when given): a file that opens and reports
// its size, but whose bytes cannot all be read (a failing disk, a dropped
// network share). Used by the worker tests as
//   marl_test_failing_reads_fs MOUNTPOINT SOURCE FAIL_FROM [FAIL_TO]
// It serves in the foreground until SIGTERM, then unmounts.

#define FUSE_USE_VERSION 31

#include <fuse.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string g_bytes;
std::uint64_t g_fail_from = 0;
std::uint64_t g_fail_to = UINT64_MAX;
constexpr const char* kName = "/doc.pdf";

int get_attr(const char* path, struct stat* st, fuse_file_info*) {
  std::memset(st, 0, sizeof *st);
  if (std::strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
  }
  if (std::strcmp(path, kName) != 0) return -ENOENT;
  st->st_mode = S_IFREG | 0444;
  st->st_nlink = 1;
  st->st_size = static_cast<off_t>(g_bytes.size());
  return 0;
}

int read_dir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
             fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  fill(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buf, kName + 1, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

int open_file(const char* path, fuse_file_info* fi) {
  if (std::strcmp(path, kName) != 0) return -ENOENT;
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
  fi->direct_io = 1;  // every read reaches us: no page cache answers for us
  return 0;
}

int read_file(const char*, char* buf, size_t size, off_t offset, fuse_file_info*) {
  const auto from = static_cast<std::uint64_t>(offset);
  if (from >= g_bytes.size()) return 0;
  const std::size_t n = std::min<std::uint64_t>(size, g_bytes.size() - from);
  if (from + n > g_fail_from && from < g_fail_to) return -EIO;
  std::memcpy(buf, g_bytes.data() + from, n);
  return static_cast<int>(n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) return 2;
  g_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  g_fail_from = std::strtoull(argv[3], nullptr, 10);
  if (argc == 5) g_fail_to = std::strtoull(argv[4], nullptr, 10);
  fuse_operations ops{};
  ops.getattr = get_attr;
  ops.readdir = read_dir;
  ops.open = open_file;
  ops.read = read_file;
  char* args[] = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-s"), argv[1], nullptr};
  return fuse_main(4, args, &ops, nullptr);
}
