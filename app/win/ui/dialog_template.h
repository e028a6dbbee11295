#pragma once
// What the two dialogs are made of, decided without the system: the entry dialog's in-memory
// template, the task dialog's button ids and the plain message box's style and answers.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace grazeling::win::ui {

// The system's values of the window and control styles these dialogs use.
namespace style {
inline constexpr std::uint32_t kPopup = 0x80000000;
inline constexpr std::uint32_t kChild = 0x40000000;
inline constexpr std::uint32_t kVisible = 0x10000000;
inline constexpr std::uint32_t kCaption = 0x00C00000;
inline constexpr std::uint32_t kBorder = 0x00800000;
inline constexpr std::uint32_t kSysMenu = 0x00080000;
inline constexpr std::uint32_t kTabStop = 0x00010000;
inline constexpr std::uint32_t kDsModalFrame = 0x80;
inline constexpr std::uint32_t kDsSetFont = 0x40;
inline constexpr std::uint32_t kDsCenter = 0x0800;
inline constexpr std::uint32_t kExLayoutRtl = 0x00400000;
inline constexpr std::uint32_t kEsCenter = 0x1;
inline constexpr std::uint32_t kEsAutoHScroll = 0x80;
inline constexpr std::uint32_t kEsNumber = 0x2000;
inline constexpr std::uint32_t kBsDefPushButton = 0x1;
// The predefined control classes, by atom.
inline constexpr std::uint16_t kButtonClass = 0x0080;
inline constexpr std::uint16_t kEditClass = 0x0081;
inline constexpr std::uint16_t kStaticClass = 0x0082;
}  // namespace style

// Control ids of the entry dialog.
inline constexpr std::uint16_t kEntryOkId = 1;
inline constexpr std::uint16_t kEntryCancelId = 2;
inline constexpr std::uint16_t kEntryEditId = 100;
inline constexpr std::uint16_t kEntryHeadingId = 101;
inline constexpr std::uint16_t kEntryPromptId = 102;
inline constexpr std::uint16_t kEntryChangeEmailId = 103;
inline constexpr std::uint16_t kEntryResendId = 104;

struct DialogControl {
  std::uint16_t id = 0;
  std::uint16_t class_atom = 0;
  std::int16_t x = 0, y = 0, width = 0, height = 0;  // dialog units
  std::uint32_t style = 0;  // beyond child and visible, which every control has
  std::string text;         // UTF-8
};

struct DialogLayout {
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  std::int16_t width = 0, height = 0;
  std::string caption;
  std::uint16_t font_points = 0;
  std::string font;
  std::vector<DialogControl> controls;
};

struct EntryDialogRequest {
  std::string heading;
  std::optional<std::string> prompt;
  std::string ok_text;
  bool code = false;   // six digits, centred, in a larger font
  bool email = false;  // with "Change email" and "Resend"
  bool right_to_left = false;
};

// The entry dialog's layout; its fixed button texts come from `tr`.
DialogLayout entry_dialog_layout(const EntryDialogRequest& request);
// The classic in-memory dialog template of a layout: every part 4-byte aligned, the header
// counting the controls, texts in UTF-16.
std::vector<std::uint8_t> dialog_template_bytes(const DialogLayout& layout);

enum class EntryKind { Text, ChangeEmail, Resend, Cancelled };
struct EntryResult {
  EntryKind kind = EntryKind::Cancelled;
  std::string text;  // only for Text
  friend bool operator==(const EntryResult&, const EntryResult&) = default;
};
inline constexpr int kDialogOk = 1;  // the end code of OK
// The answer for the dialog's end code; `text` is what the edit control held at OK.
EntryResult entry_result(std::intptr_t end_code, std::string text);

// Task dialog buttons are numbered from this id in the order given.
inline constexpr int kFirstButtonId = 100;
inline constexpr std::size_t kMaxButtons = 6;
// The buttons to show: at most six, or one "OK" when none are given.
std::vector<std::string> message_box_buttons(std::span<const std::string> buttons);
int default_button_id(std::size_t default_index, std::size_t button_count);
// The index chosen with button `id`; a cancelled dialog (any other id) chooses the last.
std::size_t task_dialog_answer(int id, std::size_t button_count);

// The system's values of the plain message box's type flags and answers.
namespace box {
inline constexpr std::uint32_t kOk = 0x0;
inline constexpr std::uint32_t kOkCancel = 0x1;
inline constexpr std::uint32_t kIconWarning = 0x30;
inline constexpr std::uint32_t kIconInformation = 0x40;
inline constexpr std::uint32_t kDefButton2 = 0x100;
inline constexpr std::uint32_t kSetForeground = 0x10000;
inline constexpr std::uint32_t kRight = 0x80000;
inline constexpr std::uint32_t kRtlReading = 0x100000;
inline constexpr int kIdOk = 1;
}  // namespace box

std::uint32_t plain_box_type(bool warning, std::size_t button_count, std::size_t default_index,
                             bool right_to_left);
// The heading, a blank line and the content; the heading alone without content.
std::string plain_box_text(std::string_view heading, std::string_view content);
// OK chooses the first button, anything else the last.
std::size_t plain_box_answer(int answer, std::size_t button_count);

}  // namespace grazeling::win::ui
