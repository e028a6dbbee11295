#pragma once
// Small operations on the application record that system events and menu choices run: the
// two links paused and resumed when the session locks, the display goes off, the machine
// suspends; my presence in the shared pasture; joining, leaving and renaming there;
// unpairing; an account status taken in; and a few checks. Each takes the record's cell for
// its own length and, when the cell is borrowed or empty, does nothing (a check answers false,
// an operation with a result gives its neutral one).
//
// The pause rules themselves are the controllers': a pair link runs only while neither locked
// nor asleep (the display off or the machine suspended) and a pairing is held; a pasture link
// only while in a pasture and none of locked, asleep (also while the session ends) and paired
// (signed in or a pairing held) is set, my record saying "asleep" otherwise.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/account.h"

namespace grazeling::win::ui {

// A typed six-digit code for the pasture: the error text to show, if any.
std::optional<std::string> join_with_code(std::string_view digits);
void leave_pasture();
// Timer 1985's check for the start-at-sign-in offer: no account request in flight and the
// tip not seen yet.
bool start_at_signin_due();
void unpair();
// An account status that arrived at `tick`.
void apply_snapshot(grazeling_net::account::Snapshot snapshot, std::uint64_t tick);
void resume_links();
void suspend_links();
void set_display_off(bool off);
void set_locked(bool locked);
// A code sent to exactly this address, at most four wrong codes, less than five minutes old.
bool email_code_valid(std::string_view address);
// Signed in, no account request in flight and a pairing held.
bool pairing_offer_due();
// The pasture's name for me, kept under "circle.name".
void rename_me(const std::string& name);
// Timer 1985: away after 300 s idle, and my record republished when due.
void update_presence(double idle_seconds);
void count_wrong_code();

}  // namespace grazeling::win::ui
