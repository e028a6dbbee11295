/*
 * Registers this program as the handler of its URL scheme in the current user's registry. The
 * present command is read first and decides whether anything is written; the new command is built
 * from the program's own path.
 */
#include "app/win/ui/url_scheme_win.h"

#include <windows.h>

#include <filesystem>

#include "app/win/ui/app_start.h"
#include "core/win/wide.h"

namespace grazeling::win::ui {

namespace {

// The key's default value as text; nothing when it is missing or unreadable.
std::optional<std::wstring> read_default(const wchar_t* key, LSTATUS& status) {
  // The first call asks for the size in bytes and the second fetches the text. If the value grows
  // in between, the second call fails and the status tells the caller why.
  DWORD size = 0;
  status = RegGetValueW(HKEY_CURRENT_USER, key, nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  status = RegGetValueW(HKEY_CURRENT_USER, key, nullptr, RRF_RT_REG_SZ, nullptr, value.data(),
                        &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  // The size counts the terminating zero, so the text is cut at the first one.
  value.resize(wcsnlen(value.c_str(), value.size()));
  return value;
}

bool write_text(const wchar_t* key, const wchar_t* name, const std::wstring& text) {
  // The registry wants the size in bytes with the terminating zero, so an empty text is written as
  // two bytes.
  return RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, text.c_str(),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) ==
         ERROR_SUCCESS;
}

}  // namespace

std::optional<std::string> program_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // A result equal to the buffer size means the path was cut off, so the buffer doubles, from
    // 260 to 520 and on, until the result is smaller.
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::nullopt;
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return grazeling_core::win::utf8_from_wide(path);
}

void register_url_scheme() {
  const auto program = program_path();
  if (!program) return;
  LSTATUS status = ERROR_SUCCESS;
  const auto existing = read_default(kSchemeCommandKey, status);
  std::optional<std::string> command;
  if (existing) {
    command = grazeling_core::win::utf8_from_wide_lossy(*existing);
  } else if (status != ERROR_FILE_NOT_FOUND) {
    return;  // there but unreadable: someone else's to fix
  }
  // The error_code form does not throw; a path that cannot be examined counts as no file.
  const auto exists = [](const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
  };
  if (!url_scheme_needs_writing(command, exists)) return;
  using grazeling_core::win::wide_from_utf8;
  // The command is written last. If an earlier write fails, the old or missing command stays and
  // the next call judges it again.
  if (!write_text(kSchemeKey, nullptr, L"URL:Grazeling")) return;
  if (!write_text(kSchemeKey, L"URL Protocol", L"")) return;
  write_text(kSchemeCommandKey, nullptr, wide_from_utf8(url_scheme_command(*program)));
}

}  // namespace grazeling::win::ui
