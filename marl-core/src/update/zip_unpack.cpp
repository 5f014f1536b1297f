/*
 * Unpacks a zip archive into a folder through libzip, accepting only relative entry names without
 * "..". unpack_zip opens the target folder once, then takes the entries in archive order:
 * entry_parts splits the name, open_folder walks down to the folder needed, and the link or file
 * is created relative to the descriptor it returns. Working from descriptors keeps each step tied
 * to the folder already opened, not to a path that is looked up again. The first error ends the
 * run, and whatever was written before it stays for the caller to remove.
 */
#include "update/zip_unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "appdata/trusted_path.h"
#include "paths/path_key.h"

namespace marl_core::update {
namespace {

// zip_discard closes without writing anything back, which suits an archive opened only for
// reading.
struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
// An entry has to be closed before its archive; in unpack_zip the loop's scope sees to that.
struct EntryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Owns one file descriptor, with -1 for none. Declaring the moves removes the copies, so two
// objects never close the same number.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &o) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string system_text(int err) { return std::generic_category().message(err); }

// Splits an entry name at "/" into its parts, dropping empty parts and ".".
// Fails for absolute names and names with a ".." part.
std::expected<std::vector<std::string>, std::string> entry_parts(std::string_view name) {
  if (name.empty()) return std::unexpected("an entry has an empty name");
  if (name.front() == '/') return std::unexpected(fmt::format("entry {} has an absolute path", paths::name_in_message(name)));
  if (name.find('\0') != std::string_view::npos) {
    return std::unexpected(fmt::format("entry {} has an invalid name", paths::name_in_message(name)));
  }
  std::vector<std::string> parts;
  size_t start = 0;
  // `<=` allows a last round at the very end of the name: "a/b/" yields "a", "b" and an empty
  // part, which is dropped.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == "..") return std::unexpected(fmt::format("entry {} leads out of the folder", paths::name_in_message(name)));
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  // Reached by names such as "./", which are not empty but leave no part.
  if (parts.empty()) return std::unexpected(fmt::format("entry {} names no file", paths::name_in_message(name)));
  return parts;
}

// Opens (creating when missing) the folder `parts[0..count)` below `root`,
// one level at a time, never following a link.
std::expected<Fd, std::string> open_folder(int root, const std::vector<std::string>& parts,
                                           size_t count, std::string_view entry) {
  // Works on a duplicate, because `current` closes its descriptor at every step down and the
  // caller needs `root` for the next entry. With a count of 0 the duplicate itself is returned.
  Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (current.get() < 0) return std::unexpected(system_text(errno));
  for (size_t i = 0; i < count; ++i) {
    const char* part = parts[i].c_str();
    // Creating first and accepting EEXIST covers folders that an earlier entry has made; those
    // keep the mode they have.
    if (::mkdirat(current.get(), part, 0700) == 0) {
      // 0755 exactly, whatever the umask: the folders become the program's.
      if (::fchmodat(current.get(), part, 0755, 0) != 0)
        return std::unexpected(fmt::format("cannot create a folder for {}: {}", paths::name_in_message(entry), system_text(errno)));
    } else if (errno != EEXIST) {
      return std::unexpected(fmt::format("cannot create a folder for {}: {}", paths::name_in_message(entry), system_text(errno)));
    }
    struct stat st {};
    // Looks at the item itself, not at what a link points to, so that a link and a plain file in
    // the way get messages of their own.
    if (::fstatat(current.get(), part, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return std::unexpected(system_text(errno));
    }
    if (S_ISLNK(st.st_mode)) return std::unexpected(fmt::format("entry {} leads through a link", paths::name_in_message(entry)));
    if (!S_ISDIR(st.st_mode)) {
      return std::unexpected(fmt::format("entry {} leads through a file", paths::name_in_message(entry)));
    }
    // Asks again for a folder that is no link, since the item could have been replaced after the
    // look above.
    Fd next(::openat(current.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      if (errno == ELOOP) return std::unexpected(fmt::format("entry {} leads through a link", paths::name_in_message(entry)));
      return std::unexpected(system_text(errno));
    }
    current = std::move(next);
  }
  return current;
}

// A link target stays inside when, resolved by its text from the link's own
// folder (`depth` levels below the root), it never climbs out of the top
// folder the link lies in. The top folder is what gets installed: a link
// that reaches its parent (the unpacked folder) would point beside the
// installed copy, outside it, once the files are moved into place.
bool link_target_stays_inside(std::string_view target, size_t depth) {
  if (target.empty() || target.front() == '/') return false;
  long level = static_cast<long>(depth);
  size_t start = 0;
  while (start <= target.size()) {
    size_t end = target.find('/', start);
    if (end == std::string_view::npos) end = target.size();
    std::string_view part = target.substr(start, end - start);
    if (part == "..") {
      // Tested at each step, not just at the end. For a link in MarlPdf/lib the depth is 2:
      // "../app" drops to 1 and is accepted, while "../../MarlPdf/app" touches 0 on its way and is
      // refused.
      if (--level < 1) return false;
    } else if (!part.empty() && part != ".") {
      ++level;
    }
    start = end + 1;
  }
  return true;
}

std::string archive_text(zip_t* z) { return zip_error_strerror(zip_get_error(z)); }

}  // namespace

std::expected<void, std::string> unpack_zip(const std::filesystem::path& archive,
                                            const std::filesystem::path& into) {
  int open_error = 0;
  std::unique_ptr<zip_t, ArchiveCloser> zip(
      zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &open_error));
  if (!zip) {
    // A failed open leaves no archive to ask for its error, so the code is turned into text by a
    // temporary error object. The text is copied before zip_error_fini releases it.
    zip_error_t error;
    zip_error_init_with_code(&error, open_error);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(text);
  }

  auto folder_of_entries = appdata::trusted_folder(into, 0700);
  if (!folder_of_entries) return std::unexpected(folder_of_entries.error().message);
  Fd root(::open(folder_of_entries->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.get() < 0) return std::unexpected(system_text(errno));

  zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  std::vector<char> buffer(65'536);
  for (zip_int64_t i = 0; i < count; ++i) {
    // Takes the name's bytes as stored, without libzip converting them to UTF-8.
    const char* raw_name = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (raw_name == nullptr) return std::unexpected(archive_text(zip.get()));
    std::string name(raw_name);

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip.get(), static_cast<zip_uint64_t>(i), 0, &opsys,
                                         &attributes) != 0) {
      return std::unexpected(archive_text(zip.get()));
    }
    // Unix archives keep the file mode in the upper 16 bits: 0x81ED0000 gives 0100755, a regular
    // file with exec bits. For other systems the mode is 0, so only a trailing "/" marks a folder
    // and no entry is a link.
    mode_t mode = opsys == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
    bool is_folder = name.ends_with('/') || S_ISDIR(mode);
    bool is_link = !is_folder && S_ISLNK(mode);

    auto parts = entry_parts(name);
    if (!parts) return std::unexpected(parts.error());
    // For the file "a/b/c" two folders are opened and "c" is left as the leaf; the folder entry
    // "a/b/" opens both parts and is then finished.
    size_t folder_depth = is_folder ? parts->size() : parts->size() - 1;
    auto folder = open_folder(root.get(), *parts, folder_depth, name);
    if (!folder) return std::unexpected(folder.error());
    if (is_folder) continue;
    const char* leaf = parts->back().c_str();

    std::unique_ptr<zip_file_t, EntryCloser> entry(
        zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(i), 0));
    if (!entry) return std::unexpected(archive_text(zip.get()));

    if (is_link) {
      std::string target;
      while (true) {
        zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (got < 0) return std::unexpected(zip_error_strerror(zip_file_get_error(entry.get())));
        if (got == 0) break;
        target.append(buffer.data(), static_cast<size_t>(got));
        // Bounds the memory a link entry can take; the target may pass the limit by at most one
        // buffer before this stops it.
        if (target.size() > 4096) return std::unexpected(fmt::format("link {} is too long", paths::name_in_message(name)));
      }
      // symlinkat reads up to the first NUL, so a target containing one would be created shorter
      // than the text checked here.
      if (target.find('\0') != std::string::npos ||
          !link_target_stays_inside(target, folder_depth)) {
        return std::unexpected(fmt::format("link {} leads out of the folder", paths::name_in_message(name)));
      }
      if (::symlinkat(target.c_str(), folder->get(), leaf) != 0) {
        return std::unexpected(fmt::format("cannot create {}: {}", paths::name_in_message(name), system_text(errno)));
      }
      continue;
    }

    // Owner read and write always; the exec bits as the archive has them.
    mode_t file_mode = 0644 | (mode & 0111);
    // O_EXCL makes a second entry of the same name fail instead of overwriting the first. Only
    // exec bits come from the archive: 0600 becomes 0644, and 04755 becomes 0755.
    Fd out(::openat(folder->get(), leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    file_mode));
    if (out.get() < 0) return std::unexpected(fmt::format("cannot create {}: {}", paths::name_in_message(name), system_text(errno)));
    while (true) {
      // libzip checks the CRC-32 when the entry's last byte has been read.
      zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
      if (got < 0) {
        return std::unexpected(fmt::format("{}: {}", name, zip_error_strerror(zip_file_get_error(entry.get()))));
      }
      if (got == 0) break;
      const char* p = buffer.data();
      size_t left = static_cast<size_t>(got);
      // A write may accept fewer bytes than offered, so the rest is offered again from where it
      // stopped; an interrupted call is simply repeated.
      while (left > 0) {
        ssize_t wrote = ::write(out.get(), p, left);
        if (wrote < 0) {
          if (errno == EINTR) continue;
          return std::unexpected(fmt::format("cannot write {}: {}", name, system_text(errno)));
        }
        p += wrote;
        left -= static_cast<size_t>(wrote);
      }
    }
    // The process umask may have taken bits away at creation.
    if (::fchmod(out.get(), file_mode) != 0) return std::unexpected(system_text(errno));
  }
  return {};
}

}  // namespace marl_core::update
