#pragma once

// Makes an existing file impossible to replace while the object lives, also
// for root (tests run as root in containers): root sets the file's immutable
// attribute, which even root cannot write past; anyone else loses the write
// permission on the file's folder. Reading stays possible. Header-only.
//
//   marl_testing::ReadOnlyFile locked(settings_path);
//   ASSERT_TRUE(locked.ok());

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace marl_testing {

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(std::filesystem::path file) : file_(std::move(file)) {
    if (::geteuid() == 0) {
      ok_ = set_immutable(true);
    } else {
      struct stat st {};
      if (::stat(file_.parent_path().c_str(), &st) == 0) {
        folder_mode_ = st.st_mode & 07777;
        ok_ = ::chmod(file_.parent_path().c_str(), 0555) == 0;
      }
    }
  }
  ~ReadOnlyFile() { release(); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Whether the file is protected now.
  bool ok() const { return ok_; }

  // Makes it writable again.
  void release() {
    if (!ok_) return;
    if (::geteuid() == 0)
      set_immutable(false);
    else
      ::chmod(file_.parent_path().c_str(), folder_mode_);
    ok_ = false;
  }

 private:
  bool set_immutable(bool on) {
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

  std::filesystem::path file_;
  mode_t folder_mode_ = 0755;
  bool ok_ = false;
};

}  // namespace marl_testing
