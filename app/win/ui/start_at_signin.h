#pragma once
// Starting the program at Windows sign-in through one per-user Run value, and the one-time
// offer to turn it on. The decisions live here; start_at_signin_win reads and writes the value
// and shows the question.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grazeling::settings {
class SettingsStore;
}  // namespace grazeling::settings

namespace grazeling::win::ui {

inline constexpr std::string_view kStartupTip = "startup";
// At most this many UTF-16 units of the Run value are read.
inline constexpr std::size_t kRunValueReadUnits = 1024;

// The value's text: the program's path in quotation marks, then " --login".
std::string run_value_text(std::string_view program);
// A REG_SZ value's byte count: the UTF-16 units and the terminating zero.
constexpr std::uint32_t run_value_bytes(std::size_t utf16_units) {
  return static_cast<std::uint32_t>(2 * (utf16_units + 1));
}
// A read value counts only when it holds some text.
constexpr bool run_value_present(const std::optional<std::string>& text) {
  return text && !text->empty();
}

// What the offer needs of the application record; absent when the record is absent or in use.
struct SigninOfferState {
  settings::SettingsStore& settings;
  bool quitting = false;
  bool desktop_scene = false;  // some screen already shows the meadow
};

// The offer's outside steps.
class SigninOfferSteps {
 public:
  virtual ~SigninOfferSteps() = default;
  virtual std::optional<std::string> read_run_value() = 0;
  // Shows the question; true when the user chose to start at sign-in.
  virtual bool ask() = 0;
  // The Start at Login command, which writes the value and reports a failure itself.
  virtual void turn_on() = 0;
};

// Made at most once per settings file: the tip is marked before the question. An automatic
// call (force false) waits while paused or before any screen shows the meadow, unmarked.
void offer_start_at_signin(const std::optional<SigninOfferState>& state, bool force,
                           SigninOfferSteps& steps);

}  // namespace grazeling::win::ui
