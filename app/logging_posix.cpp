/*
 * Writes the log through a raw POSIX file descriptor, which the output object owns from a
 * successful open until its destructor closes it.
 */
#include <fcntl.h>
#include <unistd.h>

#include "app/logging.h"

namespace grazeling::logging {
namespace {

class FileOutput final : public grazeling_core::log::LogOutput {
 public:
  explicit FileOutput(int fd) : fd_(fd) {}
  ~FileOutput() override { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;
  void write(std::string_view line) override {
    // write may accept part of a line: if it takes 4 of 10 bytes, the next round offers the
    // remaining 6. Zero or an error drops the rest.
    while (!line.empty()) {
      const ssize_t n = ::write(fd_, line.data(), line.size());
      if (n <= 0) return;
      line.remove_prefix(static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
};

class PosixLogFiles final : public LogFiles {
 public:
  bool create_folders(const std::filesystem::path& folder) override {
    return create_folders_with_parents(folder);
  }
  std::unique_ptr<grazeling_core::log::LogOutput> create_log_file(
      const std::filesystem::path& file) override {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<FileOutput>(fd);
  }
};

}  // namespace

std::unique_ptr<LogFiles> platform_log_files() { return std::make_unique<PosixLogFiles>(); }

}  // namespace grazeling::logging
