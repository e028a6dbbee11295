/*
 * Opens the real modal dialogs and checks what they return. A dialog call blocks in its own
 * message loop until the dialog closes, so each test sets up an Answerer first; its thread timer
 * fires inside that loop, finds the window and types or clicks in it, which lets the call return
 * for the checks that follow. The last tests check the mirrored layout under Arabic and the
 * manifest that brings in version 6 of the common controls.
 */
#include "app/win/ui/dialogs.h"

#include "core/lang/lang.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <cwctype>

#include <functional>
#include <string>
#include <vector>

namespace grazeling::win::ui {
namespace {

// Answers the next dialog of this thread from inside its modal loop: a thread timer keeps
// looking for a visible dialog window and hands it to the action once.
class Answerer {
 public:
  // Has to be built before the dialog call, which does not return until the action has closed the
  // dialog. Without a window, SetTimer ignores the id passed in and returns a new one, so that
  // result must be kept for KillTimer.
  explicit Answerer(std::function<void(HWND)> action) {
    action_ = std::move(action);
    found_ = nullptr;
    timer_ = ::SetTimer(nullptr, 0, 20, &Answerer::tick);
  }
  ~Answerer() {
    // Stops a timer that never found its dialog, so that it cannot answer one opened by a later
    // test. After an answer timer_ is already 0.
    if (timer_ != 0) ::KillTimer(nullptr, timer_);
    action_ = nullptr;
  }
  Answerer(const Answerer&) = delete;
  Answerer& operator=(const Answerer&) = delete;
  bool answered() const { return found_ != nullptr; }

 private:
  static BOOL CALLBACK match(HWND window, LPARAM out) {
    // The dialog class name has six characters and fits easily; a longer name is cut short and
    // still does not match.
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    // A dialog that owns an open modal one is disabled: the newer one is answered.
    if (std::wstring_view(name) == L"#32770" && ::IsWindowVisible(window) &&
        ::IsWindowEnabled(window)) {
      *reinterpret_cast<HWND*>(out) = window;
      // Ends the enumeration, so the first match wins.
      return FALSE;
    }
    return TRUE;
  }
  // Runs on the dialog's own thread, dispatched by the dialog's message loop.
  static void CALLBACK tick(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), &Answerer::match, reinterpret_cast<LPARAM>(&dialog));
    // The dialog may not be on screen yet; the timer keeps running and looks again 20 ms later.
    if (dialog == nullptr || !action_) return;
    ::KillTimer(nullptr, id);
    // Cleared before the action runs, because the action may build another Answerer that stores
    // its own timer id here.
    timer_ = 0;
    found_ = dialog;
    // Moved to a local for the same reason: a nested Answerer overwrites action_ while this call
    // is still executing.
    auto action = std::move(action_);
    action_ = nullptr;
    action(dialog);
  }

  // Static because a timer callback gets no user pointer, and per thread because thread timers and
  // the window search are too. One thread can therefore have only one answer pending at a time.
  static inline thread_local std::function<void(HWND)> action_;
  static inline thread_local HWND found_ = nullptr;
  static inline thread_local UINT_PTR timer_ = 0;
};

void click_task_button(HWND dialog, int id) { ::SendMessageW(dialog, TDM_CLICK_BUTTON, id, 0); }

// Sends single characters, so that the edit control handles them as typing: they replace the
// selection and meet its limits, which setting the whole text at once would bypass.
void type(HWND dialog, std::wstring_view text) {
  const HWND edit = ::GetDlgItem(dialog, kEntryEditId);
  for (wchar_t c : text) ::SendMessageW(edit, WM_CHAR, c, 0);
}

// BM_CLICK makes the button notify its dialog as a mouse click would.
void click(HWND dialog, int id) { ::SendMessageW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

const std::vector<std::string> kSix = {"Calm", "Happy", "Missing You", "Tired", "Busy", "Away"};
const std::vector<std::string> kTwo = {"Keep", "Leave"};

TEST(MessageBoxDialog, SixButtonsAnswerByTheirIds100To105) {
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    // Ids count up from 100 in list order: k = 3 clicks id 103, and the answer is 3, "Tired".
    Answerer answerer([k](HWND dialog) { click_task_button(dialog, 100 + k); });
    EXPECT_EQ(message_box(nullptr, false, "Pick a mood", "", kSix, 0), static_cast<std::size_t>(k));
    EXPECT_TRUE(answerer.answered());
  }
}

TEST(MessageBoxDialog, CancellingAnswersTheLastButton) {
  // WM_COMMAND only marks the second case here; the action then clicks the cancel button instead
  // of posting that message.
  for (const UINT message : {UINT{WM_CLOSE}, UINT{WM_COMMAND}}) {
    SCOPED_TRACE(message);
    Answerer answerer([message](HWND dialog) {
      if (message == WM_CLOSE) {
        ::PostMessageW(dialog, WM_CLOSE, 0, 0);
      } else {
        click_task_button(dialog, IDCANCEL);  // what Esc does
      }
    });
    EXPECT_EQ(message_box(nullptr, true, "Leave the pasture?", "Your sheep go home.", kTwo, 1), 1u);
    EXPECT_TRUE(answerer.answered());
  }
}

TEST(MessageBoxDialog, TheDefaultIndexPicksTheDefaultButton) {
  struct Case {
    std::size_t default_index;
    int id;
  };
  // Index 7 lies past the two buttons and falls back to the last one, id 101.
  for (const Case c : {Case{1, 101}, Case{0, 100}, Case{7, 101}}) {
    SCOPED_TRACE(c.default_index);
    // Asked of the dialog itself: the keyboard focus may sit in another program's window
    // while tests run side by side.
    LRESULT default_id = 0;
    Answerer answerer([&](HWND dialog) {
      // The reply packs two values: the default button's id in the low word and DC_HASDEFID in the
      // high word when there is a default at all.
      default_id = ::SendMessageW(dialog, DM_GETDEFID, 0, 0);
      // Clicks the first button whatever the default is, so the answer is 0 in all three cases.
      click_task_button(dialog, 100);
    });
    EXPECT_EQ(message_box(nullptr, false, "Leave the pasture?", "", kTwo, c.default_index), 0u);
    EXPECT_EQ(HIWORD(default_id), DC_HASDEFID);
    EXPECT_EQ(LOWORD(default_id), c.id);
  }
}

// An empty list still gets a button with id 100. Cancelling cannot mean the last index of an empty
// list, so it answers 0 as well, and the default index 3 has no effect.
TEST(MessageBoxDialog, NoButtonsShowOneOkAndAlwaysAnswer0) {
  {
    Answerer answerer([](HWND dialog) { click_task_button(dialog, 100); });
    EXPECT_EQ(message_box(nullptr, false, "Saved", "", {}, 3), 0u);
  }
  {
    Answerer answerer([](HWND dialog) { click_task_button(dialog, IDCANCEL); });
    EXPECT_EQ(message_box(nullptr, false, "Saved", "", {}, 0), 0u);
  }
}

TEST(MessageBoxDialog, WithoutTheTaskDialogAPlainBoxMapsOkAndCancel) {
  struct Case {
    int command;
    std::size_t answer;
  };
  // OK stands for the first of the three answers and Cancel for the last, index 2.
  for (const Case c : {Case{IDOK, 0}, Case{IDCANCEL, 2}}) {
    SCOPED_TRACE(c.command);
    // A plain message box does not understand the task dialog's click message, so the button's
    // command is sent directly.
    Answerer answerer([c](HWND dialog) { ::SendMessageW(dialog, WM_COMMAND, c.command, 0); });
    const std::vector<std::string> three = {"Yes", "Later", "No"};
    // The last argument names an entry point that does not exist, which forces the fallback.
    EXPECT_EQ(message_box(nullptr, false, "Update?", "A new version is ready.", three, 0,
                          "NoSuchTaskDialog"),
              c.answer);
    EXPECT_TRUE(answerer.answered());
  }
}

TEST(EntryDialog, OkGivesTheTypedText) {
  Answerer answerer([](HWND dialog) {
    // The accented letter goes in as one UTF-16 unit and must come back as the two UTF-8 bytes C3
    // A9.
    type(dialog, L"Dolly \u00E9");
    click(dialog, IDOK);
  });
  EXPECT_EQ(entry_dialog(nullptr, "Your name", std::string("Shown to the pasture"), "", "Save", 40,
                         false, false),
            (EntryResult{EntryKind::Text, "Dolly \xC3\xA9"}));
}

// Without the selection the answer would hold parts of both names.
TEST(EntryDialog, TheInitialTextStartsSelected) {
  Answerer answerer([](HWND dialog) {
    type(dialog, L"Bo");  // replaces the selection
    click(dialog, IDOK);
  });
  EXPECT_EQ(entry_dialog(nullptr, "Your name", std::nullopt, "Shaun", "Save", 40, false, false),
            (EntryResult{EntryKind::Text, "Bo"}));
}

TEST(EntryDialog, TextBeyondTheLimitIsCut) {
  Answerer answerer([](HWND dialog) {
    // Eight letters against a limit of 5: f, g and h are lost and the first five stay.
    type(dialog, L"abcdefgh");
    click(dialog, IDOK);
  });
  EXPECT_EQ(entry_dialog(nullptr, "Name", std::nullopt, "", "OK", 5, false, false),
            (EntryResult{EntryKind::Text, "abcde"}));
}

TEST(EntryDialog, TheCodeVariantTakesOnlyDigits) {
  Answerer answerer([](HWND dialog) {
    // The letters are dropped without using up the limit: of eight characters the six digits
    // remain and fill it exactly.
    type(dialog, L"12ab3456");
    click(dialog, IDOK);
  });
  EXPECT_EQ(entry_dialog(nullptr, "Join a pasture", std::nullopt, "", "Join", 6, true, false),
            (EntryResult{EntryKind::Text, "123456"}));
}

TEST(EntryDialog, EmailButtonsAndCancelAnswerWithoutText) {
  struct Case {
    int button;
    EntryKind kind;
  };
  for (const Case c : {Case{103, EntryKind::ChangeEmail}, Case{104, EntryKind::Resend},
                       Case{IDCANCEL, EntryKind::Cancelled}}) {
    SCOPED_TRACE(c.button);
    Answerer answerer([c](HWND dialog) {
      // Typed first to show that these three buttons discard the text: the expected result is
      // empty.
      type(dialog, L"123");
      click(dialog, c.button);
    });
    EXPECT_EQ(entry_dialog(nullptr, "Enter the code we sent", std::nullopt, "", "Sign in", 6,
                           false, true),
              (EntryResult{c.kind, ""}));
    EXPECT_TRUE(answerer.answered());
  }
}

// The outer dialog takes up to six digits and the inner one up to 40 characters of text, so
// settings leaking from one to the other would change a result.
TEST(EntryDialog, ADialogOpenedFromAnotherLeavesTheOuterOnesFontAndText) {
  bool outer_font_alive = false;
  EntryResult inner;
  Answerer outer_answerer([&](HWND outer) {
    {
      Answerer inner_answerer([](HWND dialog) {
        type(dialog, L"inner");
        click(dialog, IDOK);
      });
      // The inner dialog is owned by the outer one, which stays disabled meanwhile; that is how
      // the search passes over the outer window and finds the inner.
      inner = entry_dialog(outer, "Your name", std::nullopt, "", "Save", 40, false, false);
    }
    // The edit still reports the font handle it was given even if that font has been deleted, so
    // GetObjectType has to confirm that the handle is alive.
    const auto font = reinterpret_cast<HFONT>(
        ::SendMessageW(::GetDlgItem(outer, kEntryEditId), WM_GETFONT, 0, 0));
    outer_font_alive = font != nullptr && ::GetObjectType(font) == OBJ_FONT;
    type(outer, L"123456");
    click(outer, IDOK);
  });
  EXPECT_EQ(entry_dialog(nullptr, "Join a pasture", std::nullopt, "", "Join", 6, true, false),
            (EntryResult{EntryKind::Text, "123456"}));
  EXPECT_TRUE(outer_answerer.answered());
  EXPECT_EQ(inner, (EntryResult{EntryKind::Text, "inner"}));
  EXPECT_TRUE(outer_font_alive) << "the inner dialog deleted the outer one's edit font";
}

// Sets the UI language for one test and puts English back afterwards.
class UiLanguage {
 public:
  explicit UiLanguage(std::string_view tag) { grazeling_core::lang::choose_language({tag}); }
  ~UiLanguage() { grazeling_core::lang::choose_language({"en"}); }
  UiLanguage(const UiLanguage&) = delete;
  UiLanguage& operator=(const UiLanguage&) = delete;
};

TEST(RightToLeft, ArabicMirrorsBothDialogs) {
  const UiLanguage arabic("ar");
  LONG_PTR task_style = 0, entry_style = 0;
  {
    Answerer answerer([&](HWND dialog) {
      // Read inside the action, because the window no longer exists once message_box returns.
      task_style = ::GetWindowLongPtrW(dialog, GWL_EXSTYLE);
      click_task_button(dialog, 100);
    });
    EXPECT_EQ(message_box(nullptr, false, "Saved", "", {}, 0), 0u);
  }
  {
    Answerer answerer([&](HWND dialog) {
      entry_style = ::GetWindowLongPtrW(dialog, GWL_EXSTYLE);
      click(dialog, IDCANCEL);
    });
    EXPECT_EQ(entry_dialog(nullptr, "Name", std::nullopt, "", "OK", 5, false, false).kind,
              EntryKind::Cancelled);
  }
  EXPECT_NE(task_style & WS_EX_LAYOUTRTL, 0);
  EXPECT_NE(entry_style & WS_EX_LAYOUTRTL, 0);
}

TEST(Manifest, TheProgramAsksForCommonControls6) {
  // A null module means the running program, whose manifest is stored under resource id 1.
  EXPECT_NE(::FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_MANIFEST), nullptr);
  // The manifest's activation context sends the load to the side-by-side version 6.
  const HMODULE comctl = ::LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(comctl, nullptr);
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(comctl, path, MAX_PATH);
  std::wstring lower(path);
  // The case of letters in a Windows path can vary, so the whole path is lowered before the
  // search.
  for (wchar_t& c : lower) c = static_cast<wchar_t>(::towlower(c));
  // The searched text stops after the major version, so any build of version 6 matches.
  EXPECT_NE(lower.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6."), std::wstring::npos)
      << lower;
  // Version 5 of the library, the one loaded without the manifest, does not export this function.
  EXPECT_NE(::GetProcAddress(comctl, "TaskDialogIndirect"), nullptr);
  ::FreeLibrary(comctl);
}

}  // namespace
}  // namespace grazeling::win::ui
