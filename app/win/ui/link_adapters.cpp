/*
 * Turns the UI's link calls into calls on the pair controller and the shared-pasture client.
 * Roster, status, pairing and membership are read from the wrapped object each time, while mood,
 * the pair's outfit and the pasture's pause flags are also kept in the adapter. A setter for such
 * a value has to update both sides, or the UI reads back something other than what the link uses.
 * Events come out through `tick`, which passes on what the wrapped object returns.
 */
#include "app/win/ui/link_adapters.h"

namespace grazeling::win::ui {

namespace {
// An absent wait stays absent and does not become a wait of zero. A wait of 250 ms becomes
// 250,000,000 ns.
std::optional<std::chrono::nanoseconds> as_wait(std::optional<milliseconds> wait) {
  if (!wait) return std::nullopt;
  return std::chrono::nanoseconds(*wait);
}
}  // namespace

// The mood is only remembered here and not sent to the controller, so the caller must pass the one
// the controller was configured with.
DuoLink::DuoLink(grazeling_net::duo::DuoController controller, grazeling_core::Mood mood)
    : controller_(std::move(controller)), mood_(mood) {}

void DuoLink::set_pastures_folder(std::optional<std::filesystem::path> folder) {
  controller_.flock_store().pastures_folder = std::move(folder);
}
void DuoLink::set_scene_choice(std::uint8_t scene) { controller_.flock_store().scene = scene; }
// The copy lets `outfit()` tell an outfit never set from one that was.
void DuoLink::set_outfit(grazeling_core::Outfit outfit) {
  outfit_ = outfit;
  controller_.set_outfit(outfit);
}
const grazeling_core::Roster& DuoLink::roster() const { return controller_.roster(); }
std::set<std::string> DuoLink::member_names() const { return controller_.online(); }
// Shares ownership, so a caller can keep the flock after the roster has moved on to another.
std::shared_ptr<grazeling_core::simulation::Flock> DuoLink::shared_flock() const {
  return controller_.roster().flock;
}
void DuoLink::send_command(grazeling_core::PlayEvent event) {
  controller_.send_event(std::move(event));
}
std::string DuoLink::status_text() const { return controller_.status_text(); }
bool DuoLink::request_busy() const { return controller_.request_in_flight(); }
std::optional<std::string> DuoLink::link_error() const { return controller_.problem(); }
std::optional<std::string> DuoLink::my_id() const { return controller_.my_id(); }
bool DuoLink::link_running() const { return controller_.link_running(); }
void DuoLink::publish_me() { controller_.publish_me(); }
bool DuoLink::has_pairing() const { return controller_.pairing().has_value(); }
void DuoLink::stop_link(std::optional<milliseconds> wait) { controller_.stop_link(as_wait(wait)); }
std::vector<DuoEvent> DuoLink::tick() { return controller_.tick(); }
void DuoLink::set_pairing(grazeling_net::pairing::Pairing pairing) {
  controller_.set_pairing(std::move(pairing));
}
void DuoLink::unpair() { controller_.unpair(); }
void DuoLink::request_pairing() { controller_.request_pairing(std::nullopt); }
// Empty both without a pairing and with a pairing that carries no invite. The expiry is not looked
// at: an invite that ran out is still returned here, while `partner_text` asks the controller for
// a code still pending.
std::optional<std::string> DuoLink::invite_code() const {
  const auto& pairing = controller_.pairing();
  return pairing ? pairing->invite : std::nullopt;
}
std::optional<std::string> DuoLink::partner_text() const { return controller_.pending_code(); }
void DuoLink::set_mood(grazeling_core::Mood mood) {
  mood_ = mood;
  controller_.set_mood(mood);
}
void DuoLink::refresh() { controller_.refresh(); }
const std::optional<grazeling_net::pairing::Pairing>& DuoLink::pairing() const {
  return controller_.pairing();
}
// Moves the controller out of `fresh` into this adapter, which the UI goes on holding. A null
// pointer or another kind of PairLink is dropped and the present controller stays as it is.
void DuoLink::rebuild(std::unique_ptr<PairLink> fresh) {
  auto* other = dynamic_cast<DuoLink*>(fresh.get());
  if (!other) return;
  controller_.rebuild(std::move(other->controller_));
  // The fresh controller was built with a mood of its own. The mood held here wins, so it is set
  // again after the exchange.
  controller_.set_mood(mood_);
}
void DuoLink::load_pairing() { controller_.load_pairing(); }
void DuoLink::set_locked(bool locked) { controller_.set_paused(locked); }
void DuoLink::set_asleep(bool asleep) { controller_.set_asleep(asleep); }
void DuoLink::suspend() { controller_.suspend(); }
void DuoLink::resume() { controller_.resume(); }

// `client` must not be null, since the forwarding methods use it without a check.
CircleLink::CircleLink(std::unique_ptr<grazeling_net::circle::CircleClient> client,
                       grazeling_core::Mood mood)
    : client_(std::move(client)), mood_(mood) {}

void CircleLink::set_pastures_folder(std::optional<std::filesystem::path> folder) {
  client_->flock_store().pastures_folder = std::move(folder);
}
void CircleLink::set_scene_choice(std::uint8_t scene) { client_->flock_store().scene = scene; }
void CircleLink::set_outfit(grazeling_core::Outfit outfit) { client_->set_outfit(outfit); }
const grazeling_core::Roster& CircleLink::roster() const { return client_->roster(); }
std::set<std::string> CircleLink::member_names() const { return client_->online(); }
std::shared_ptr<grazeling_core::simulation::Flock> CircleLink::shared_flock() const {
  return client_->roster().flock;
}
void CircleLink::send_command(grazeling_core::PlayEvent event) {
  client_->send_event(std::move(event));
}
std::string CircleLink::status_text() const { return client_->status_text(); }
bool CircleLink::request_busy() const { return client_->request_in_flight(); }
std::optional<std::string> CircleLink::link_error() const { return client_->problem(); }
// The id comes from the kept membership, so it is empty outside a pasture. It is returned as a
// copy and does not depend on the membership lasting.
std::optional<std::string> CircleLink::my_id() const {
  const auto& keep = client_->keep();
  return keep ? std::optional<std::string>(keep->me) : std::nullopt;
}
bool CircleLink::link_running() const { return client_->link_running(); }
void CircleLink::publish_me() { client_->publish_me(); }
// The mood goes through this class's own setter and not straight to the client, so that `mood_`
// follows.
void CircleLink::set_me(std::string name, std::string zone, grazeling_core::Mood mood) {
  client_->set_time_zone(std::move(zone));
  client_->rename(name);
  set_mood(mood);
}
bool CircleLink::in_pasture() const { return client_->in_pasture(); }
// Without a kept membership the answer is false, not an error.
bool CircleLink::owner() const {
  const auto& keep = client_->keep();
  return keep && keep->owner;
}
std::optional<std::string> CircleLink::title() const { return client_->title(); }
const std::string& CircleLink::name() const { return client_->name(); }
// Answers whether the flag changed, and calls the client only then. Setting Pair to true twice
// gives true, then false, with one call to `set_paired`. The flag is stored before the client is
// told.
bool CircleLink::set_pause(PastureFlag flag, bool on) {
  bool& slot = flags_[static_cast<std::size_t>(flag)];
  if (slot == on) return false;
  slot = on;
  switch (flag) {
    case PastureFlag::Locked:
      client_->set_paused(on);
      break;
    case PastureFlag::Screen:
      client_->set_asleep(on);
      break;
    case PastureFlag::Pair:
      client_->set_paired(on);
      break;
    case PastureFlag::Shutdown:
      // Shutting down has no opposite call: turning the flag off clears the slot and still reports
      // a change, but the client hears nothing.
      if (on) client_->shut_down();
      break;
  }
  return true;
}
bool CircleLink::pause(PastureFlag flag) const { return flags_[static_cast<std::size_t>(flag)]; }
// The last slot is read by number, so the order of the PastureFlag values matters here.
bool CircleLink::any_pause() const { return client_->paused() || flags_[3]; }
void CircleLink::publish_roster() { client_->publish_roster(); }
void CircleLink::start_link() { client_->start_link(); }
void CircleLink::stop_link(std::optional<milliseconds> wait) { client_->stop_link(as_wait(wait)); }
void CircleLink::read_circle_keep() { client_->read_circle_keep(); }
std::vector<CircleEvent> CircleLink::tick() { return client_->tick(); }
void CircleLink::set_mood(grazeling_core::Mood mood) {
  mood_ = mood;
  client_->set_mood(mood);
}
void CircleLink::create() { client_->create(); }
void CircleLink::invite() { client_->invite(); }
void CircleLink::nudge(std::string_view member) { client_->nudge(member); }
std::optional<std::string> CircleLink::join_with_code(std::string_view code) {
  return client_->join_with_code(code);
}
void CircleLink::leave() { client_->leave(); }
void CircleLink::rename(std::string_view name) { client_->rename(name); }
// Sets the Screen flag directly because the client gets `suspend` in place of `set_asleep`. A
// later set_pause(Screen, true) then counts as no change.
void CircleLink::suspend() {
  flags_[static_cast<std::size_t>(PastureFlag::Screen)] = true;
  client_->suspend();
}
// Clears the Screen flag whoever set it, so after a resume set_pause(Screen, true) is a change
// again and reaches the client.
void CircleLink::resume() {
  flags_[static_cast<std::size_t>(PastureFlag::Screen)] = false;
  client_->resume();
}
void CircleLink::update_presence(double idle_seconds) { client_->update_presence(idle_seconds); }

}  // namespace grazeling::win::ui
