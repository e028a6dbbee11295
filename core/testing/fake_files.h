/*
 * Stands in for the file interface with a map from path to contents. Each operation holds the
 * mutex; those that change something log the attempt first, then look for a requested failure, and
 * only then touch the maps. Tests fill and inspect the public members directly, without the lock,
 * so that belongs before or after any concurrent calls.
 */
#pragma once
// Files in memory, with failures on demand, for tests.
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/files.h"

namespace grazeling_core::testing {

using files::FileError;

class FakeFiles final : public files::Files {
 public:
  std::map<std::filesystem::path, std::string> files;
  std::set<std::filesystem::path> folders;
  // A file that exists but cannot be read for this reason.
  std::map<std::filesystem::path, FileError::Kind> read_errors;
  // Operations that fail: "create folder", "write", "move", "delete".
  std::set<std::string> failing;
  std::vector<std::string> log;  // "write <path>", "move <from> <to>", "folder <path>",
                                 // "delete <path>"

  int writes() const {
    int n = 0;
    // Counts attempts, including writes that were told to fail, because the log entry is made
    // before the failure check.
    for (const auto& entry : log) n += entry.starts_with("write ");
    return n;
  }

  // An entry in read_errors wins over files, so a path listed there fails whether or not it has
  // contents. Reads leave no trace in the log.
  std::expected<std::string, FileError> read(const std::filesystem::path& file) override {
    std::lock_guard lock(mutex_);
    if (const auto it = read_errors.find(file); it != read_errors.end()) {
      return std::unexpected(FileError{it->second, "open " + file.string(), 32, "in use"});
    }
    const auto it = files.find(file);
    if (it == files.end()) {
      return std::unexpected(FileError{FileError::Kind::Missing, "open " + file.string(), 2,
                                       "not found"});
    }
    return it->second;
  }
  std::expected<void, FileError> create_folders(const std::filesystem::path& folder) override {
    std::lock_guard lock(mutex_);
    log.push_back("folder " + folder.string());
    if (failing.contains("create folder")) return std::unexpected(fail("create folder", folder));
    // Records just the path given, not its parents; write_flushed does not look at this set.
    folders.insert(folder);
    return {};
  }
  std::expected<void, FileError> write_flushed(const std::filesystem::path& file,
                                               std::string_view bytes) override {
    std::lock_guard lock(mutex_);
    log.push_back("write " + file.string());
    // Returning before the assignment leaves the earlier contents in place when a write fails.
    if (failing.contains("write")) return std::unexpected(fail("write", file));
    files[file] = std::string(bytes);
    return {};
  }
  std::expected<void, FileError> move_replacing(const std::filesystem::path& from,
                                                const std::filesystem::path& to) override {
    std::lock_guard lock(mutex_);
    log.push_back("move " + from.string() + " " + to.string());
    if (failing.contains("move")) return std::unexpected(fail("move", to));
    const auto it = files.find(from);
    // A missing source is reported as Other, unlike read and remove, which answer Missing.
    if (it == files.end()) return std::unexpected(fail("move", from));
    // Inserting into a std::map keeps iterators valid, so `it` can still be erased after files[to]
    // adds an entry.
    files[to] = std::move(it->second);
    files.erase(it);
    return {};
  }
  std::expected<void, FileError> remove(const std::filesystem::path& file) override {
    std::lock_guard lock(mutex_);
    log.push_back("delete " + file.string());
    if (failing.contains("delete")) return std::unexpected(fail("delete", file));
    if (files.erase(file) == 0) {
      return std::unexpected(
          FileError{FileError::Kind::Missing, "delete " + file.string(), 2, "not found"});
    }
    return {};
  }

 private:
  // Takes no lock, so it can be called while the mutex is held.
  static FileError fail(const std::string& what, const std::filesystem::path& path) {
    return FileError{FileError::Kind::Other, what + " " + path.string(), 5, "Access is denied."};
  }
  // Not recursive: an operation holding it must not call another one that locks.
  std::mutex mutex_;
};

}  // namespace grazeling_core::testing
