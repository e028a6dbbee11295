/*
 * Shows the dialogs through the Windows API and leaves the decisions about layout and answers to
 * the helpers of dialog_template.h. message_box tries a task dialog and falls back to MessageBoxW
 * when that gives no answer. entry_dialog builds a template in memory and runs it modally;
 * entry_procedure receives its settings and returns the typed text through an EntrySlots on
 * entry_dialog's stack. Text is UTF-8 for callers and UTF-16 for the system, and is converted here
 * in both directions.
 */
#include "app/win/ui/dialogs.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/lang/lang.h"
#include "core/win/wide.h"

namespace grazeling::win::ui {
namespace {

using grazeling_core::win::wide_from_utf8;

// dialog_template.h spells these values out so that it needs no windows.h; a number that differs
// from the system's stops the build here.
static_assert(style::kPopup == WS_POPUP && style::kChild == WS_CHILD &&
              style::kVisible == WS_VISIBLE && style::kCaption == WS_CAPTION &&
              style::kBorder == WS_BORDER && style::kSysMenu == WS_SYSMENU &&
              style::kTabStop == WS_TABSTOP && style::kDsModalFrame == DS_MODALFRAME &&
              style::kDsSetFont == DS_SETFONT && style::kDsCenter == DS_CENTER &&
              style::kExLayoutRtl == WS_EX_LAYOUTRTL && style::kEsCenter == ES_CENTER &&
              style::kEsAutoHScroll == ES_AUTOHSCROLL && style::kEsNumber == ES_NUMBER &&
              style::kBsDefPushButton == BS_DEFPUSHBUTTON);
static_assert(box::kOk == MB_OK && box::kOkCancel == MB_OKCANCEL &&
              box::kIconWarning == MB_ICONWARNING && box::kIconInformation == MB_ICONINFORMATION &&
              box::kDefButton2 == MB_DEFBUTTON2 && box::kSetForeground == MB_SETFOREGROUND &&
              box::kRight == MB_RIGHT && box::kRtlReading == MB_RTLREADING && box::kIdOk == IDOK);
// The dialog manager itself sends IDOK for Enter and IDCANCEL for Escape, so the two buttons have
// to carry exactly these ids.
static_assert(kDialogOk == IDOK && kEntryCancelId == IDCANCEL);

// unique_ptr calls its deleter for non-null handles only, so neither this nor FontDelete checks.
struct LibraryFree {
  void operator()(HMODULE module) const { ::FreeLibrary(module); }
};
using UniqueLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFree>;

struct FontDelete {
  void operator()(HFONT font) const { ::DeleteObject(font); }
};
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDelete>;

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// What the entry dialog's procedure reads and leaves behind. Each dialog has its own, held
// by its caller and found through the dialog's user data: a dialog opened from inside another
// one's modal loop must not take the outer dialog's font or answer.
struct EntrySlots {
  std::wstring initial;
  std::size_t max_length = 0;
  bool code = false;
  // Written on OK alone; it stays empty for the other ways out.
  std::string result;
  // Owned here because WM_SETFONT does not hand the font over to the control. It is deleted when
  // entry_dialog returns, after the window that uses it is gone.
  UniqueFont font;
};

// An empty result means that no task dialog could be shown and the caller should use the plain
// box. Cancelling is an answer, not an empty result.
std::optional<std::size_t> show_task_dialog(HWND parent, bool warning, const std::wstring& title,
                                            const std::wstring& heading,
                                            const std::wstring& content,
                                            const std::vector<std::string>& buttons,
                                            std::size_t default_index, const char* entry) {
  // Has to stay loaded until the call through `task_dialog` has returned, hence a local of the
  // whole function.
  const UniqueLibrary comctl(::LoadLibraryW(L"comctl32.dll"));
  if (!comctl) return std::nullopt;
  // Looked up at run time because only the themed common controls export it; a static import would
  // keep the program from starting where it is absent.
  const auto task_dialog =
      reinterpret_cast<TaskDialogIndirectFn>(reinterpret_cast<void*>(::GetProcAddress(comctl.get(), entry)));
  if (task_dialog == nullptr) return std::nullopt;

  std::vector<std::wstring> texts;
  // All texts are converted before any pointer is taken. If both vectors grew in one loop, a
  // reallocation could move short strings, whose characters lie inside the string object, and
  // leave pszButtonText dangling.
  for (const std::string& b : buttons) texts.push_back(wide_from_utf8(b));
  std::vector<TASKDIALOG_BUTTON> custom;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    custom.push_back({kFirstButtonId + static_cast<int>(i), texts[i].c_str()});
  }
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = parent;
  config.hInstance = ::GetModuleHandleW(nullptr);
  // Allowing cancellation lets Escape and the close box work without a Cancel button. The id
  // reported is then IDCANCEL, below kFirstButtonId, which task_dialog_answer maps to the last
  // button.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  if (grazeling_core::lang::is_right_to_left()) config.dwFlags |= TDF_RTL_LAYOUT;
  config.pszWindowTitle = title.c_str();
  if (warning) config.pszMainIcon = TD_WARNING_ICON;
  config.pszMainInstruction = heading.c_str();
  config.pszContent = content.empty() ? nullptr : content.c_str();
  config.cButtons = static_cast<UINT>(custom.size());
  config.pButtons = custom.data();
  config.nDefaultButton = default_button_id(default_index, custom.size());
  int chosen = 0;
  if (FAILED(task_dialog(&config, &chosen, nullptr, nullptr))) return std::nullopt;
  return task_dialog_answer(chosen, custom.size());
}

INT_PTR CALLBACK entry_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // The pointer given to DialogBoxIndirectParamW arrives as lparam of this one message. It has to
  // be stored before the lookup on the next line, or the initialisation would find nothing and be
  // skipped.
  if (message == WM_INITDIALOG) ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
  auto* const found = reinterpret_cast<EntrySlots*>(::GetWindowLongPtrW(dialog, DWLP_USER));
  if (found == nullptr) return FALSE;  // messages before WM_INITDIALOG
  EntrySlots& slots = *found;
  switch (message) {
    case WM_INITDIALOG: {
      const HWND edit = ::GetDlgItem(dialog, kEntryEditId);
      ::SendMessageW(edit, EM_LIMITTEXT, slots.max_length, 0);
      // A negative height asks for the character height rather than the cell height. This font
      // goes to the edit control alone; the other controls keep the template's.
      slots.font.reset(::CreateFontW(slots.code ? -28 : -18, 0, 0, 0, slots.code ? 500 : 400,
                                     FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                                     L"Segoe UI"));
      // If no font could be created, the edit control simply keeps the one from the template.
      if (slots.font) ::SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(slots.font.get()), TRUE);
      if (!slots.initial.empty()) {
        ::SetWindowTextW(edit, slots.initial.c_str());
        ::SendMessageW(edit, EM_SETSEL, 0, -1);
      }
      ::SetFocus(edit);
      ::SetForegroundWindow(dialog);
      // TRUE would let the dialog manager move the focus to a control of its own choosing.
      return FALSE;  // the focus was set by hand
    }
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        // These buttons end the dialog with their own ids, which are the codes entry_result
        // switches on.
        case kEntryChangeEmailId:
        case kEntryResendId:
          ::EndDialog(dialog, LOWORD(wparam));
          return TRUE;
        case IDOK: {
          // Read while the edit control still exists; by the time entry_dialog gets control back,
          // the window is destroyed. The buffer holds 511 characters and the terminator, and a
          // longer text is cut.
          wchar_t text[512] = {};
          const int length = ::GetDlgItemTextW(dialog, kEntryEditId, text, 512);
          // An empty field gives length 0 and thus an empty result, which is still reported as
          // EntryKind::Text and not as a cancellation.
          slots.result = grazeling_core::win::utf8_from_wide_lossy(
              std::wstring_view(text, static_cast<std::size_t>(std::max(length, 0))));
          ::EndDialog(dialog, IDOK);
          return TRUE;
        }
        // Also reached by Escape and the close box. The end code 0 falls into entry_result's
        // default case.
        case IDCANCEL:
          ::EndDialog(dialog, 0);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace

std::size_t message_box(HWND parent, bool warning, std::string_view heading,
                        std::string_view content, std::span<const std::string> buttons,
                        std::size_t default_index) {
  return message_box(parent, warning, heading, content, buttons, default_index,
                     "TaskDialogIndirect");
}

std::size_t message_box(HWND parent, bool warning, std::string_view heading,
                        std::string_view content, std::span<const std::string> buttons,
                        std::size_t default_index, const char* task_dialog_entry) {
  if (parent != nullptr) ::SetForegroundWindow(parent);
  // Every later step uses this list and its size rather than `buttons`. With no buttons given, the
  // size is 1 and the answer is 0.
  const std::vector<std::string> shown = message_box_buttons(buttons);
  const std::wstring title = L"Grazeling";
  if (const std::optional<std::size_t> answer =
          show_task_dialog(parent, warning, title, wide_from_utf8(heading), wide_from_utf8(content),
                           shown, default_index, task_dialog_entry)) {
    return *answer;
  }
  const std::wstring text = wide_from_utf8(plain_box_text(heading, content));
  // Reached when the task dialog is absent or failed. MessageBoxW returns 0 on failure, which
  // plain_box_answer treats like Cancel: the last button.
  const int answer = ::MessageBoxW(
      parent, text.c_str(), title.c_str(),
      plain_box_type(warning, shown.size(), default_index, grazeling_core::lang::is_right_to_left()));
  return plain_box_answer(answer, shown.size());
}

EntryResult entry_dialog(HWND parent, std::string_view heading,
                         const std::optional<std::string>& prompt, std::string_view initial,
                         std::string_view ok_text, std::size_t max_length, bool code, bool email) {
  // Filled by position: `code` and `email` are neighbours of the same type, so swapping them would
  // still compile.
  const EntryDialogRequest request{std::string(heading), prompt, std::string(ok_text), code, email,
                             grazeling_core::lang::is_right_to_left()};
  const std::vector<std::uint8_t> bytes = dialog_template_bytes(entry_dialog_layout(request));
  // The template is read as 16- and 32-bit units: hand the system an aligned copy.
  std::vector<DWORD> aligned((bytes.size() + 3) / 4);
  std::memcpy(aligned.data(), bytes.data(), bytes.size());

  // A local is enough, since DialogBoxIndirectParamW does not return before the dialog has ended.
  // Its fields must be set before that call, because WM_INITDIALOG reads them during it.
  EntrySlots slots;
  slots.initial = wide_from_utf8(initial);
  slots.max_length = max_length;
  slots.code = code;
  const INT_PTR end = ::DialogBoxIndirectParamW(
      ::GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(aligned.data()), parent,
      entry_procedure, reinterpret_cast<LPARAM>(&slots));
  // `end` is 1 for OK, 103 or 104 for the e-mail buttons, 0 for cancel and -1 if the dialog could
  // not be created; the last two both come out as Cancelled.
  return entry_result(end, std::move(slots.result));
}

}  // namespace grazeling::win::ui
