#pragma once
// The few file operations the program's stores need (the settings file, the saved flocks),
// behind an interface so that their decisions are tested with a fake and the real operations
// are tested on their own.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace grazeling_core::files {

struct FileError {
  enum class Kind : std::uint8_t {
    Missing,  // the file or a folder on its path does not exist
    Other,    // anything else: access denied, a sharing violation, a disk error...
  };
  Kind kind = Kind::Other;
  std::string operation;  // what was being done, e.g. "write settings.json.tmp"
  std::uint32_t code = 0; // errno or the Windows last-error code
  std::string text;       // the system's words for the code
  // e.g. "write settings.json.tmp: Access is denied. (os error 5)"
  std::string message() const;
};

class Files {
 public:
  virtual ~Files() = default;
  virtual std::expected<std::string, FileError> read(const std::filesystem::path& file) = 0;
  virtual std::expected<void, FileError> create_folders(const std::filesystem::path& folder) = 0;
  // Creates or truncates the file, writes all bytes, flushes them to the disk and closes it.
  virtual std::expected<void, FileError> write_flushed(const std::filesystem::path& file,
                                                       std::string_view bytes) = 0;
  // Moves the file to the new name, replacing a file already there.
  virtual std::expected<void, FileError> move_replacing(const std::filesystem::path& from,
                                                        const std::filesystem::path& to) = 0;
  virtual std::expected<void, FileError> remove(const std::filesystem::path& file) = 0;
};

std::shared_ptr<Files> platform_files();

// The folder and any missing parents, through the standard library on every platform.
std::expected<void, FileError> create_folders_with_parents(const std::filesystem::path& folder);

// The path as UTF-8 for messages (characters that cannot be shown become U+FFFD).
std::string display_path(const std::filesystem::path& path);

}  // namespace grazeling_core::files
