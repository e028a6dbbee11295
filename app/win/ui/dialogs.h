#pragma once
// The two modal dialogs of the interface: a message box of up to six buttons and a one-line
// entry dialog. UI thread only; both block until answered, their modal loops dispatching the
// program's other windows meanwhile, and both follow the UI language's direction.
#include <windows.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/win/ui/dialog_template.h"

namespace grazeling::win::ui {

// The index of the chosen button. Without buttons there is one "OK". Shown as a task dialog;
// without one (no themed common controls) as a plain message box with OK and Cancel.
std::size_t message_box(HWND parent, bool warning, std::string_view heading,
                        std::string_view content, std::span<const std::string> buttons,
                        std::size_t default_index);
// The same, looking the task dialog up under `task_dialog_entry` (tests force the plain box
// with a name that does not exist).
std::size_t message_box(HWND parent, bool warning, std::string_view heading,
                        std::string_view content, std::span<const std::string> buttons,
                        std::size_t default_index, const char* task_dialog_entry);

// A heading, an optional prompt and one edit line of at most `max_length` characters, starting
// with `initial` selected. `code`: six digits in a larger font; `email`: with "Change email"
// and "Resend".
EntryResult entry_dialog(HWND parent, std::string_view heading,
                         const std::optional<std::string>& prompt, std::string_view initial,
                         std::string_view ok_text, std::size_t max_length, bool code, bool email);

}  // namespace grazeling::win::ui
