/*
 * Tests the entry dialog by writing its template and parsing the bytes back, so geometry and byte
 * format are checked together, and tests the answer mappings with direct calls. `read` takes the
 * fields through Reader in the order dialog_template_bytes writes them; a change to that order has
 * to be made in both. Ids and coordinates are mostly expected as plain numbers, so changing a
 * constant in the header shows up here. Texts such as "Cancel" and "OK" are matched in English,
 * which holds while `tr` yields its English variant.
 */
#include "app/win/ui/dialog_template.h"

#include <gtest/gtest.h>

namespace grazeling::win::ui {
namespace {

// Reads a classic dialog template back, checking its alignment on the way.
struct ReadControl {
  // The style as stored in the bytes, so it includes the child and visible bits that DialogControl
  // leaves out.
  std::uint32_t style = 0;
  std::int16_t x = 0, y = 0, width = 0, height = 0;
  std::uint16_t id = 0, class_atom = 0;
  std::u16string text;
};
// `count` is what the header claims and `controls` what the bytes really held; the two are filled
// independently so that a test can compare them.
struct ReadTemplate {
  std::uint32_t style = 0, ex_style = 0;
  std::uint16_t count = 0;
  std::int16_t width = 0, height = 0;
  std::u16string caption, font;
  std::uint16_t points = 0;
  std::vector<ReadControl> controls;
};

// Holds a reference, so the byte vector has to outlive the reader.
class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::uint16_t word() {
    EXPECT_LE(at_ + 2, bytes_.size());
    // EXPECT_LE records a failure but does not stop, so this return is what prevents a read past
    // the end. The zero also ends the loop in `text` when a terminator is lacking.
    if (at_ + 2 > bytes_.size()) return 0;
    // Low byte first: 0x34 followed by 0x12 gives 0x1234.
    const std::uint16_t w = static_cast<std::uint16_t>(bytes_[at_] | bytes_[at_ + 1] << 8);
    at_ += 2;
    return w;
  }
  std::uint32_t dword() {
    // The low half is read in a statement of its own because the operands of | have no fixed order
    // of evaluation; two calls in one expression could swap the halves.
    const std::uint32_t low = word();
    return low | std::uint32_t{word()} << 16;
  }
  std::u16string text() {
    std::u16string s;
    while (std::uint16_t c = word()) s.push_back(static_cast<char16_t>(c));
    return s;
  }
  // Rounds up to a multiple of four: 46 becomes 48 and 48 stays. The skipped bytes are not
  // examined.
  void align() { at_ = (at_ + 3) / 4 * 4; }
  std::size_t at() const { return at_; }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

// Uses EXPECT throughout, since the ASSERT macros return without a value and so cannot be used in
// a function that returns one.
ReadTemplate read(const std::vector<std::uint8_t>& bytes) {
  EXPECT_EQ(bytes.size() % 4, 0u) << "the whole template is 4-byte aligned";
  Reader r(bytes);
  ReadTemplate t;
  t.style = r.dword();
  t.ex_style = r.dword();
  t.count = r.word();
  EXPECT_EQ(r.word(), 0);  // x
  EXPECT_EQ(r.word(), 0);  // y
  t.width = static_cast<std::int16_t>(r.word());
  t.height = static_cast<std::int16_t>(r.word());
  EXPECT_EQ(r.word(), 0) << "no menu";
  EXPECT_EQ(r.word(), 0) << "the default class";
  t.caption = r.text();
  t.points = r.word();
  t.font = r.text();
  // Runs to the end of the bytes rather than to t.count, so a wrong count in the header cannot
  // hide a surplus or absent control.
  while (true) {
    r.align();
    // Tested after aligning, so that padding behind the last control is not taken for the start of
    // another.
    if (r.at() >= bytes.size()) break;
    ReadControl c;
    c.style = r.dword();
    EXPECT_EQ(r.dword(), 0u);
    c.x = static_cast<std::int16_t>(r.word());
    c.y = static_cast<std::int16_t>(r.word());
    c.width = static_cast<std::int16_t>(r.word());
    c.height = static_cast<std::int16_t>(r.word());
    c.id = r.word();
    EXPECT_EQ(r.word(), 0xFFFF);
    c.class_atom = r.word();
    c.text = r.text();
    EXPECT_EQ(r.word(), 0) << "no creation data";
    t.controls.push_back(c);
  }
  return t;
}

// dialog_template_bytes adds these bits to every control, so the expected styles below are written
// without them.
constexpr std::uint32_t kChildVisible = style::kChild | style::kVisible;

TEST(EntryDialogTemplate, EmailVariantWithoutPromptHoldsSixControlsAndSaysSo) {
  EntryDialogRequest request{"Check your inbox", std::nullopt, "Sign in", false, true, false};
  const ReadTemplate t = read(dialog_template_bytes(entry_dialog_layout(request)));
  EXPECT_EQ(t.count, 6);
  // ASSERT rather than EXPECT: the loop below indexes six controls and must not run on a shorter
  // list.
  ASSERT_EQ(t.controls.size(), 6u);
  EXPECT_EQ(t.style, style::kPopup | style::kCaption | style::kSysMenu | style::kDsModalFrame |
                         style::kDsSetFont | style::kDsCenter);
  EXPECT_EQ(t.ex_style, 0u);
  EXPECT_EQ(t.caption, u"Grazeling");
  EXPECT_EQ(t.points, 9);
  EXPECT_EQ(t.font, u"Segoe UI Variable Display");
  // E = 36 without a prompt, B = E + 50 for e-mail, H = B + 24.
  EXPECT_EQ(t.width, 288);
  EXPECT_EQ(t.height, 36 + 50 + 24);
  struct Expected {
    std::uint16_t id, atom;
    std::int16_t x, y, w, h;
    std::uint32_t style;
    std::u16string text;
  };
  // Listed in template order, which is also the tab order. The e-mail row's y of 63 is B - 23,
  // with B = 86.
  const Expected expected[] = {
      {101, style::kStaticClass, 10, 8, 268, 24, 0, u"Check your inbox"},
      {100, style::kEditClass, 10, 36, 268, 16,
       style::kBorder | style::kTabStop | style::kEsAutoHScroll | style::kEsCenter, u""},
      {103, style::kButtonClass, 10, 63, 128, 16, style::kTabStop, u"Change email"},
      {104, style::kButtonClass, 150, 63, 128, 16, style::kTabStop, u"Resend"},
      {1, style::kButtonClass, 82, 86, 94, 16, style::kTabStop | style::kBsDefPushButton, u"Sign in"},
      {2, style::kButtonClass, 184, 86, 94, 16, style::kTabStop, u"Cancel"},
  };
  for (std::size_t i = 0; i < 6; ++i) {
    // Adds the control's index to a failure message, as the checks in the loop look alike for all
    // six.
    SCOPED_TRACE(i);
    const ReadControl& c = t.controls[i];
    EXPECT_EQ(c.id, expected[i].id);
    EXPECT_EQ(c.class_atom, expected[i].atom);
    EXPECT_EQ(c.x, expected[i].x);
    EXPECT_EQ(c.y, expected[i].y);
    EXPECT_EQ(c.width, expected[i].w);
    EXPECT_EQ(c.height, expected[i].h);
    EXPECT_EQ(c.style, kChildVisible | expected[i].style);
    EXPECT_EQ(c.text, expected[i].text);
  }
}

TEST(EntryDialogTemplate, CodeVariantCentresADigitBoxAndMovesTheButtonsDown) {
  EntryDialogRequest request{"Join", std::string("Enter the six digits"), "Join", true, false, false};
  const DialogLayout layout = entry_dialog_layout(request);
  const ReadTemplate t = read(dialog_template_bytes(layout));
  ASSERT_EQ(t.count, 5);
  ASSERT_EQ(t.controls.size(), 5u);
  // The prompt takes index 1 and pushes the edit line to 2 and OK to 3.
  EXPECT_EQ(t.controls[1].id, 102);
  EXPECT_EQ(t.controls[1].text, u"Enter the six digits");
  EXPECT_EQ(t.controls[1].y, 34);
  const ReadControl& edit = t.controls[2];
  EXPECT_EQ(edit.id, 100);
  EXPECT_EQ(edit.x, 84);
  EXPECT_EQ(edit.y, 70);
  EXPECT_EQ(edit.width, 120);
  EXPECT_EQ(edit.height, 24);
  EXPECT_EQ(edit.style,
            kChildVisible | style::kBorder | style::kTabStop | style::kEsNumber | style::kEsCenter);
  // B = E + 8 + 30: the buttons sit 8 units lower than in the plain variant.
  EXPECT_EQ(t.controls[3].y, 70 + 8 + 30);
  EXPECT_EQ(t.height, 70 + 8 + 30 + 24);
  // Only the code flag changes, so the difference in y comes from the taller box alone. The layout
  // is inspected directly here, before serialising, hence no child and visible bits in the style.
  request.code = false;
  EXPECT_EQ(entry_dialog_layout(request).controls[3].y, 70 + 30);
  EXPECT_EQ(entry_dialog_layout(request).controls[2].style,
            style::kBorder | style::kTabStop | style::kEsAutoHScroll);
}

TEST(EntryDialogTemplate, RightToLeftLanguagesMirrorTheDialog) {
  EntryDialogRequest request{"\xD8\xA7\xD9\x84\xD8\xA7\xD8\xB3\xD9\x85", std::nullopt, "OK", false, false, true};
  const ReadTemplate t = read(dialog_template_bytes(entry_dialog_layout(request)));
  EXPECT_EQ(t.ex_style, style::kExLayoutRtl);
  // Ten UTF-8 bytes have to come back as five UTF-16 units, which widening byte by byte would not
  // give.
  EXPECT_EQ(t.controls[0].text, u"\u0627\u0644\u0627\u0633\u0645");
  EXPECT_EQ(t.count, 4);
}

TEST(EntryDialogResult, EndCodesMapToAnswers) {
  EXPECT_EQ(entry_result(1, "Dolly"), (EntryResult{EntryKind::Text, "Dolly"}));
  EXPECT_EQ(entry_result(103, "x"), (EntryResult{EntryKind::ChangeEmail, ""}));
  EXPECT_EQ(entry_result(104, "x"), (EntryResult{EntryKind::Resend, ""}));
  // 0 is the code entry_procedure ends with on cancel, 2 is the Cancel button's own id, and -1 is
  // what the system returns when the dialog could not be created.
  for (std::intptr_t code : {0, 2, -1}) {
    EXPECT_EQ(entry_result(code, "x"), (EntryResult{EntryKind::Cancelled, ""})) << code;
  }
}

TEST(MessageBoxChoice, ButtonsDefaultsAndAnswers) {
  EXPECT_EQ(message_box_buttons({}), std::vector<std::string>{"OK"});
  const std::vector<std::string> seven = {"a", "b", "c", "d", "e", "f", "g"};
  EXPECT_EQ(message_box_buttons(seven).size(), 6u);
  EXPECT_EQ(default_button_id(1, 2), 101);
  EXPECT_EQ(default_button_id(9, 2), 101) << "past the last button";
  EXPECT_EQ(default_button_id(0, 6), 100);
  // 105 - 100 = 5, the last valid index of six buttons. In the last check below, 102 - 100 = 2 is
  // just outside a list of two and falls back to index 1.
  EXPECT_EQ(task_dialog_answer(105, 6), 5u);
  EXPECT_EQ(task_dialog_answer(100, 1), 0u);
  EXPECT_EQ(task_dialog_answer(2, 2), 1u) << "cancelled: the last button";
  EXPECT_EQ(task_dialog_answer(102, 2), 1u) << "not one of the buttons";
}

TEST(MessageBoxChoice, PlainBoxTypeTextAndAnswers) {
  struct Case {
    const char* name;
    bool warning;
    std::size_t buttons, default_index;
    bool rtl;
    std::uint32_t type;
  };
  // Where a row leaves out kOk the expected value is unchanged, since that flag is zero. Three
  // buttons get the same OK and Cancel pair as two.
  const Case cases[] = {
      {"one button", false, 1, 0, false, box::kSetForeground | box::kIconInformation | box::kOk},
      {"warning with two", true, 2, 0, false,
       box::kSetForeground | box::kIconWarning | box::kOkCancel},
      {"second default", false, 3, 2, false,
       box::kSetForeground | box::kIconInformation | box::kOkCancel | box::kDefButton2},
      {"one button ignores the default", false, 1, 1, false,
       box::kSetForeground | box::kIconInformation},
      {"right to left", false, 1, 0, true,
       box::kSetForeground | box::kIconInformation | box::kRight | box::kRtlReading},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain_box_type(c.warning, c.buttons, c.default_index, c.rtl), c.type) << c.name;
  }
  EXPECT_EQ(plain_box_text("Heading", "Body"), "Heading\n\nBody");
  EXPECT_EQ(plain_box_text("Heading", ""), "Heading");
  EXPECT_EQ(plain_box_answer(box::kIdOk, 3), 0u);
  EXPECT_EQ(plain_box_answer(2, 3), 2u);
  // With a single button the first is also the last, so the answer does not matter.
  EXPECT_EQ(plain_box_answer(2, 1), 0u);
}

}  // namespace
}  // namespace grazeling::win::ui
