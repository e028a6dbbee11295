/*
 * Carries out the file operations with direct Win32 calls. Reading and writing open a handle of
 * their own and release it on return, so nothing is kept between calls and WindowsFiles has no
 * state. A failing Win32 call in these methods is turned into a FileError by last_error, which
 * must run before another system call replaces the thread's error code. Callers get the object
 * from platform_files through the Files interface.
 */
#include <windows.h>

#include <algorithm>

#include "core/files.h"
#include "core/win/unique_handle.h"
#include "core/win/wide.h"

namespace grazeling_core::files {
namespace {

FileError last_error(std::string operation, const std::filesystem::path& path) {
  const DWORD code = ::GetLastError();
  // The first code means the file itself is absent, the second that a folder on the way to it is.
  const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
  return FileError{missing ? FileError::Kind::Missing : FileError::Kind::Other,
                   operation + " " + display_path(path), static_cast<std::uint32_t>(code),
                   win::system_error_text(code)};
}

class WindowsFiles final : public Files {
 public:
  std::expected<std::string, FileError> read(const std::filesystem::path& file) override {
    // Sharing all three kinds of access lets others read, write, rename or delete the file while
    // it is open here. OPEN_EXISTING makes a missing file an error instead of creating it.
    win::UniqueHandle handle(::CreateFileW(file.c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return std::unexpected(last_error("open", file));
    std::string bytes;
    char buffer[16 * 1024];
    for (;;) {
      DWORD got = 0;
      if (!::ReadFile(handle.get(), buffer, sizeof buffer, &got, nullptr)) {
        return std::unexpected(last_error("read", file));
      }
      // ReadFile reports the end of a file as success with zero bytes, so this is the normal way
      // out. An empty file gives an empty string.
      if (got == 0) return bytes;
      bytes.append(buffer, got);
    }
  }

  std::expected<void, FileError> create_folders(const std::filesystem::path& folder) override {
    return create_folders_with_parents(folder);
  }

  std::expected<void, FileError> write_flushed(const std::filesystem::path& file,
                                               std::string_view bytes) override {
    // CREATE_ALWAYS empties an existing file at once, so a failure further down leaves partial
    // content. Writing under a temporary name and then calling move_replacing keeps the old target
    // until the new content is complete. Share mode 0 keeps others from opening the file
    // meanwhile.
    win::UniqueHandle handle(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return std::unexpected(last_error("create", file));
    while (!bytes.empty()) {
      DWORD done = 0;
      // At most 1 MiB goes out per call, so the cast to DWORD cannot lose bits; 2.5 MiB takes
      // calls of 1, 1 and 0.5 MiB.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
      // A call that succeeds without writing a byte counts as a failure, since the loop would
      // otherwise never end.
      if (!::WriteFile(handle.get(), bytes.data(), chunk, &done, nullptr) || done == 0) {
        return std::unexpected(last_error("write", file));
      }
      bytes.remove_prefix(done);
    }
    // WriteFile may leave the bytes in the system's cache; success is reported after they have
    // been pushed out to the device.
    if (!::FlushFileBuffers(handle.get())) return std::unexpected(last_error("flush", file));
    return {};
  }

  std::expected<void, FileError> move_replacing(const std::filesystem::path& from,
                                                const std::filesystem::path& to) override {
    // The C runtime's rename refuses an existing target on Windows.
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      return std::unexpected(last_error("move " + display_path(from) + " to", to));
    }
    return {};
  }

  std::expected<void, FileError> remove(const std::filesystem::path& file) override {
    if (!::DeleteFileW(file.c_str())) return std::unexpected(last_error("delete", file));
    return {};
  }
};

}  // namespace

std::shared_ptr<Files> platform_files() {
  return std::make_shared<WindowsFiles>();
}

}  // namespace grazeling_core::files
