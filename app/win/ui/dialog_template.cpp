/*
 * Places the controls of an entry dialog, serialises such a layout into the byte stream Windows
 * reads as a dialog template, and turns ids and end codes back into answers. A request passes
 * through entry_dialog_layout and then dialog_template_bytes; once the dialog has ended, its code
 * goes to entry_result. The message box helpers work on button indices and agree with one another
 * if they are given the size of the list that message_box_buttons returned, not of the list the
 * caller supplied.
 */
#include "app/win/ui/dialog_template.h"

#include <algorithm>

#include "core/lang/environment.h"
#include "core/lang/lang.h"

namespace grazeling::win::ui {
namespace {

using grazeling_core::lang::tr;

// Builds the stream from little-endian 16-bit units. Alignment is counted from the start of the
// buffer, so it holds in memory once the finished bytes sit on a 4-byte boundary.
class TemplateWriter {
 public:
  void word(std::uint16_t w) {
    bytes_.push_back(static_cast<std::uint8_t>(w & 0xFF));
    bytes_.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  void dword(std::uint32_t d) {
    word(static_cast<std::uint16_t>(d & 0xFFFF));
    word(static_cast<std::uint16_t>(d >> 16));
  }
  void text(std::string_view utf8) {
    for (char16_t c : grazeling_core::lang::utf16_from_utf8(utf8)) word(c);
    word(0);
  }
  // Pads with zero bytes to the next multiple of four: 46 bytes grow to 48, while 48 stay as they
  // are.
  void align() {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

DialogLayout entry_dialog_layout(const EntryDialogRequest& request) {
  using namespace style;
  // `e` is the top of the edit line and `b` the top of the OK and Cancel row. A code box is 24
  // high instead of 16, hence the 8 extra units; e-mail adds 20 for its own row at b - 23. With
  // e-mail and no prompt, e = 36 and b = 86, so that row spans 63 to 79.
  const std::int16_t e = request.prompt ? 70 : 36;
  const std::int16_t c = request.code ? 1 : 0;
  const std::int16_t b = static_cast<std::int16_t>(e + 8 * c + (request.email ? 50 : 30));

  DialogLayout layout;
  layout.style = kPopup | kCaption | kSysMenu | kDsModalFrame | kDsSetFont | kDsCenter;
  layout.ex_style = request.right_to_left ? kExLayoutRtl : 0;
  layout.width = 288;
  layout.height = static_cast<std::int16_t>(b + 24);
  layout.caption = "Grazeling";
  layout.font_points = 9;
  layout.font = "Segoe UI Variable Display";

  auto& controls = layout.controls;
  controls.push_back({kEntryHeadingId, kStaticClass, 10, 8, 268, 24, 0, request.heading});
  if (request.prompt) controls.push_back({kEntryPromptId, kStaticClass, 10, 34, 268, 30, 0, *request.prompt});
  const std::uint32_t edit_style =
      kBorder | kTabStop |
      (request.email ? kEsAutoHScroll | kEsCenter : request.code ? kEsNumber | kEsCenter : kEsAutoHScroll);
  if (request.code) {
    // Centred by its margins: 84 + 120 + 84 = 288, the dialog's width.
    controls.push_back({kEntryEditId, kEditClass, 84, e, 120, 24, edit_style, ""});
  } else {
    controls.push_back({kEntryEditId, kEditClass, 10, e, 268, 16, edit_style, ""});
  }
  if (request.email) {
    controls.push_back({kEntryChangeEmailId, kButtonClass, 10, static_cast<std::int16_t>(b - 23),
                        128, 16, kTabStop, tr("更换邮箱", "Change email")});
    controls.push_back({kEntryResendId, kButtonClass, 150, static_cast<std::int16_t>(b - 23), 128,
                        16, kTabStop, tr("重新获取", "Resend")});
  }
  // Controls are tabbed through in the order they are listed, so OK and Cancel follow the edit
  // line and the e-mail buttons.
  controls.push_back({kEntryOkId, kButtonClass, 82, b, 94, 16, kTabStop | kBsDefPushButton,
                      request.ok_text});
  controls.push_back({kEntryCancelId, kButtonClass, 184, b, 94, 16, kTabStop, tr("取消", "Cancel")});
  return layout;
}

std::vector<std::uint8_t> dialog_template_bytes(const DialogLayout& layout) {
  TemplateWriter w;
  w.dword(layout.style);
  w.dword(layout.ex_style);
  w.word(static_cast<std::uint16_t>(layout.controls.size()));
  w.word(0);  // x
  w.word(0);  // y
  w.word(static_cast<std::uint16_t>(layout.width));
  w.word(static_cast<std::uint16_t>(layout.height));
  w.word(0);  // no menu
  w.word(0);  // the default dialog class
  w.text(layout.caption);
  // The point size and font name belong in the stream because the style has kDsSetFont; without
  // that flag the system would not expect them here.
  w.word(layout.font_points);
  w.text(layout.font);
  for (const DialogControl& control : layout.controls) {
    // Texts vary in length, so the padding has to be worked out afresh before each control.
    w.align();
    w.dword(style::kChild | style::kVisible | control.style);
    w.dword(0);
    w.word(static_cast<std::uint16_t>(control.x));
    w.word(static_cast<std::uint16_t>(control.y));
    w.word(static_cast<std::uint16_t>(control.width));
    w.word(static_cast<std::uint16_t>(control.height));
    w.word(control.id);
    w.word(0xFFFF);  // a predefined class by atom follows
    w.word(control.class_atom);
    w.text(control.text);
    w.word(0);  // no creation data
  }
  w.align();
  return w.take();
}

// `text` is dropped unless the code is OK's. The default also takes in 0 and -1, so a dialog that
// failed to open counts as cancelled.
EntryResult entry_result(std::intptr_t end_code, std::string text) {
  switch (end_code) {
    case kDialogOk: return {EntryKind::Text, std::move(text)};
    case kEntryChangeEmailId: return {EntryKind::ChangeEmail, {}};
    case kEntryResendId: return {EntryKind::Resend, {}};
    default: return {EntryKind::Cancelled, {}};
  }
}

std::vector<std::string> message_box_buttons(std::span<const std::string> buttons) {
  if (buttons.empty()) return {tr("好", "OK")};
  return {buttons.begin(), buttons.begin() + static_cast<std::ptrdiff_t>(std::min(buttons.size(), kMaxButtons))};
}

// An index past the end falls back to the last button: 9 of 2 gives 101. The zero check keeps the
// unsigned subtraction from wrapping.
int default_button_id(std::size_t default_index, std::size_t button_count) {
  const std::size_t last = button_count == 0 ? 0 : button_count - 1;
  return kFirstButtonId + static_cast<int>(std::min(default_index, last));
}

std::size_t task_dialog_answer(int id, std::size_t button_count) {
  const std::size_t last = button_count == 0 ? 0 : button_count - 1;
  // The lower bound is tested first, so the difference is never negative when it is cast to an
  // unsigned type.
  if (id >= kFirstButtonId && static_cast<std::size_t>(id - kFirstButtonId) < button_count) {
    return static_cast<std::size_t>(id - kFirstButtonId);
  }
  return last;
}

std::uint32_t plain_box_type(bool warning, std::size_t button_count, std::size_t default_index,
                             bool right_to_left) {
  std::uint32_t type = box::kSetForeground | (warning ? box::kIconWarning : box::kIconInformation);
  // The plain box has two buttons at most, so three or more choices shrink to OK for the first and
  // Cancel for the last; a default other than the first falls on Cancel.
  if (button_count > 1) {
    type |= box::kOkCancel;
    if (default_index != 0) type |= box::kDefButton2;
  } else {
    type |= box::kOk;
  }
  if (right_to_left) type |= box::kRight | box::kRtlReading;
  return type;
}

std::string plain_box_text(std::string_view heading, std::string_view content) {
  if (content.empty()) return std::string(heading);
  return std::string(heading) + "\n\n" + std::string(content);
}

std::size_t plain_box_answer(int answer, std::size_t button_count) {
  if (answer == box::kIdOk) return 0;
  return button_count == 0 ? 0 : button_count - 1;
}

}  // namespace grazeling::win::ui
