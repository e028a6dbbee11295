/*
 * Implements the Files interface with POSIX calls. A small owner closes descriptors on every
 * return path, and failures become FileError values built from errno. Reads and writes loop,
 * because one call may transfer less than asked or be interrupted by a signal.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/files.h"

namespace grazeling_core::files {
namespace {

FileError errno_error(std::string operation, const std::filesystem::path& path) {
  // Saved first, since the calls that build the message may change errno.
  const int code = errno;
  // ENOTDIR means that a part of the path used as a folder is something else, so the file cannot
  // exist there.
  const bool missing = code == ENOENT || code == ENOTDIR;
  return FileError{missing ? FileError::Kind::Missing : FileError::Kind::Other,
                   operation + " " + display_path(path), static_cast<std::uint32_t>(code),
                   std::strerror(code)};
}

// Sole owner of a descriptor; a negative value means none. It cannot be copied, as two owners
// would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Lets the caller see close's result. The field becomes -1 first, so the destructor does not
  // close again.
  int release_and_close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

class PosixFiles final : public Files {
 public:
  std::expected<std::string, FileError> read(const std::filesystem::path& file) override {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(errno_error("open", file));
    std::string bytes;
    char buffer[16 * 1024];
    for (;;) {
      const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(errno_error("read", file));
      }
      // Zero bytes mean the end of the file; an empty file gives an empty string, not an error.
      if (got == 0) return bytes;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
  }

  std::expected<void, FileError> create_folders(const std::filesystem::path& folder) override {
    return create_folders_with_parents(folder);
  }

  std::expected<void, FileError> write_flushed(const std::filesystem::path& file,
                                               std::string_view bytes) override {
    // Old contents are gone once this succeeds, so a later failure can leave an empty or partial
    // file under this name.
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) return std::unexpected(errno_error("create", file));
    while (!bytes.empty()) {
      const ssize_t done = ::write(fd.get(), bytes.data(), bytes.size());
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) return std::unexpected(errno_error("write", file));
      // After 10 of 25 bytes are written, the next round starts at the eleventh.
      bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    // Write errors may surface only at flush or close, so both results are checked before
    // reporting success.
    if (::fsync(fd.get()) != 0) return std::unexpected(errno_error("flush", file));
    if (fd.release_and_close() != 0) return std::unexpected(errno_error("close", file));
    return {};
  }

  std::expected<void, FileError> move_replacing(const std::filesystem::path& from,
                                                const std::filesystem::path& to) override {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      return std::unexpected(errno_error("move " + display_path(from) + " to", to));
    }
    return {};
  }

  std::expected<void, FileError> remove(const std::filesystem::path& file) override {
    // A file that is not there is reported as an error of kind Missing, which the caller can tell
    // from other failures.
    if (::unlink(file.c_str()) != 0) return std::unexpected(errno_error("delete", file));
    return {};
  }
};

}  // namespace

std::shared_ptr<Files> platform_files() {
  return std::make_shared<PosixFiles>();
}

}  // namespace grazeling_core::files
