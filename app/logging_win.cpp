/*
 * Writes the log through a Win32 file handle. The handle passes from the open call into the output
 * object, which holds it for as long as the sink keeps that output.
 */
#include <windows.h>

#include "app/logging.h"
#include "app/win/unique_handle.h"

namespace grazeling::logging {
namespace {

class FileOutput final : public grazeling_core::log::LogOutput {
 public:
  explicit FileOutput(win::UniqueHandle file) : file_(std::move(file)) {}
  void write(std::string_view line) override {
    // WriteFile needs somewhere to put the byte count when no OVERLAPPED is given, even though the
    // count is not used.
    DWORD done = 0;
    ::WriteFile(file_.get(), line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
  }

 private:
  win::UniqueHandle file_;
};

class WindowsLogFiles final : public LogFiles {
 public:
  bool create_folders(const std::filesystem::path& folder) override {
    return create_folders_with_parents(folder);
  }
  std::unique_ptr<grazeling_core::log::LogOutput> create_log_file(
      const std::filesystem::path& file) override {
    // CREATE_ALWAYS empties an existing file. The share flags let other programs read, write or
    // delete the log while this handle stays open.
    win::UniqueHandle handle(::CreateFileW(file.c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return nullptr;
    return std::make_unique<FileOutput>(std::move(handle));
  }
};

}  // namespace

std::unique_ptr<LogFiles> platform_log_files() { return std::make_unique<WindowsLogFiles>(); }

}  // namespace grazeling::logging
