/*
 * Holds the platform-neutral part of the file operations: error texts, folder creation and paths
 * made printable for those errors.
 */
#include "core/files.h"

#include <system_error>

#include <fmt/format.h>

#include "core/white_space.h"

namespace grazeling_core::files {

std::string FileError::message() const {
  return fmt::format("{}: {} (os error {})", operation, text, code);
}

std::expected<void, FileError> create_folders_with_parents(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Only the error code is tested; create_directories also returns false when the folder already
  // exists, which is a success here.
  if (ec) {
    return std::unexpected(FileError{FileError::Kind::Other, "create folder " + display_path(folder),
                                     static_cast<std::uint32_t>(ec.value()), ec.message()});
  }
  return {};
}

#ifdef _WIN32
namespace {

// UTF-16 with unpaired surrogates replaced, as Windows file names may hold them.
std::string lossy_utf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const char32_t u = static_cast<char16_t>(wide[i]);
    // A high surrogate is joined only with a low one right after it: 0xD83D and 0xDC11 give
    // 0x10000 + 0xF400 + 0x11 = U+1F411.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size()) {
      const char32_t low = static_cast<char16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A lone surrogate uses up one unit, so the unit after it is still read on its own.
    append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
  }
  return out;
}

}  // namespace
#endif

std::string display_path(const std::filesystem::path& path) {
#ifdef _WIN32
  return lossy_utf8(path.native());
#else
  return path.native();
#endif
}

}  // namespace grazeling_core::files
