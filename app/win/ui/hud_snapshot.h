#pragma once
// What the main window's bar is drawn from, taken from the application record in one go.
#include <cstdint>
#include <optional>
#include <string>

#include "app/win/ui/kinfold.h"
#include "app/win/ui/main_window_state.h"
#include "core/roster.h"

namespace grazeling::win::ui {

struct AppState;

// The main window keeps it as its snapshot.
using HudSnapshot = MainWindowSnapshot;

// What the Kinfold button's label depends on.
struct KinfoldLabelState {
  bool browser_sign_in = false;  // a browser sign-in request is in flight
  bool busy = false;             // another account request is in flight and the panel waits
  bool signed_in = false;
  // The tick of the last e-mail code request, and the wrong codes tried since.
  std::optional<std::uint64_t> code_requested_tick;
  std::uint32_t wrong_codes = 0;
  bool must_renew = false;    // the stored session must be renewed
  bool has_snapshot = false;  // an account status arrived
  bool seat_joined = false;   // its pair seat has been joined
};


std::string kinfold_label(const KinfoldLabelState& state, std::uint64_t now_tick);
KinfoldLabelState kinfold_label_state(const AccountState& account);

class LinkSettings;

// The link of `link` (0 none, 1 pair, 2 pasture), and the roster the meadows show for it.
LinkSettings* link_for(const AppState& state, std::uint8_t link);
grazeling_core::Roster active_roster(const AppState& state, std::uint8_t link);

// None while the application record is absent or in use.
std::optional<HudSnapshot> build_hud_snapshot();

}  // namespace grazeling::win::ui
