/*
 * Lets UI code work with PairLink and PastureLink while the networking objects do the work. The
 * calls forward to the owned object, and a few values the UI reads back are answered from copies
 * held here. The pair controller is held by value and can be refilled in place, while the pasture
 * client sits behind a pointer for the adapter's whole life. Code that reaches through
 * `controller()` passes by those copies, so values kept here should be changed through the
 * adapter.
 */
#pragma once
// The real pair controller and shared-pasture client behind the UI's link interfaces. Each
// adapter owns its controller; `controller()` reaches it for the account panel's operations.
#include <memory>

#include "app/win/ui/links.h"

namespace grazeling::win::ui {

// Keeps its own mood and outfit beside the controller. The mood also serves to restore the user's
// choice when the controller is rebuilt.
class DuoLink final : public PairLink {
 public:
  explicit DuoLink(grazeling_net::duo::DuoController controller, grazeling_core::Mood mood);
  // The reference stays good across `rebuild`, which refills the same member, and ends with the
  // adapter.
  grazeling_net::duo::DuoController& controller() { return controller_; }

  void set_pastures_folder(std::optional<std::filesystem::path> folder) override;
  void set_scene_choice(std::uint8_t scene) override;
  void set_outfit(grazeling_core::Outfit outfit) override;
  // Refers to the controller's own roster, so it must not be held longer than the adapter.
  const grazeling_core::Roster& roster() const override;
  std::set<std::string> member_names() const override;
  std::shared_ptr<grazeling_core::simulation::Flock> shared_flock() const override;
  void send_command(grazeling_core::PlayEvent event) override;
  std::string status_text() const override;
  bool request_busy() const override;
  std::optional<std::string> link_error() const override;
  std::optional<std::string> my_id() const override;
  bool link_running() const override;
  void publish_me() override;
  bool has_pairing() const override;
  // With no value the controller is given no wait at all, which is not the same as a wait of zero.
  void stop_link(std::optional<milliseconds> wait) override;
  std::vector<DuoEvent> tick() override;
  void set_pairing(grazeling_net::pairing::Pairing pairing) override;
  void unpair() override;
  void request_pairing() override;
  std::optional<std::string> invite_code() const override;
  std::optional<std::string> partner_text() const override;
  // Empty until `set_outfit` has been called on this adapter, whatever the roster says.
  std::optional<grazeling_core::Outfit> outfit() const override { return outfit_; }
  grazeling_core::Mood mood() const override { return mood_; }
  void set_mood(grazeling_core::Mood mood) override;
  void refresh() override;
  // Refers to the controller's own value, which `set_pairing` and `unpair` act on. Copy it if it
  // is needed after such a call.
  const std::optional<grazeling_net::pairing::Pairing>& pairing() const override;
  // Takes ownership of `fresh` in every case, also when it cannot be used.
  void rebuild(std::unique_ptr<PairLink> fresh) override;
  void load_pairing() override;
  void set_locked(bool locked) override;
  void set_asleep(bool asleep) override;
  void suspend() override;
  void resume() override;

 private:
  grazeling_net::duo::DuoController controller_;
  std::optional<grazeling_core::Outfit> outfit_;
  grazeling_core::Mood mood_;
};

// Keeps the mood and four pause flags beside the client. Unlike DuoLink it holds no outfit: that
// goes straight to the client and is seen again in the roster.
class CircleLink final : public PastureLink {
 public:
  explicit CircleLink(std::unique_ptr<grazeling_net::circle::CircleClient> client,
                      grazeling_core::Mood mood);
  grazeling_net::circle::CircleClient& controller() { return *client_; }

  void set_pastures_folder(std::optional<std::filesystem::path> folder) override;
  void set_scene_choice(std::uint8_t scene) override;
  void set_outfit(grazeling_core::Outfit outfit) override;
  const grazeling_core::Roster& roster() const override;
  std::set<std::string> member_names() const override;
  std::shared_ptr<grazeling_core::simulation::Flock> shared_flock() const override;
  void send_command(grazeling_core::PlayEvent event) override;
  std::string status_text() const override;
  bool request_busy() const override;
  std::optional<std::string> link_error() const override;
  std::optional<std::string> my_id() const override;
  bool link_running() const override;
  void publish_me() override;
  void set_me(std::string name, std::string zone, grazeling_core::Mood mood) override;
  bool in_pasture() const override;
  bool owner() const override;
  std::optional<std::string> title() const override;
  const std::string& name() const override;
  // The client applies the pause rule itself; the flags are kept here to tell changes.
  bool set_pause(PastureFlag flag, bool on) override;
  // Answers from the flag kept here, so it tells what was asked for and not whether the client is
  // paused.
  bool pause(PastureFlag flag) const override;
  // Joins the client's own pause state with one of the flags kept here.
  bool any_pause() const override;
  void publish_roster() override;
  void start_link() override;
  void stop_link(std::optional<milliseconds> wait) override;
  void read_circle_keep() override;
  std::vector<CircleEvent> tick() override;
  grazeling_core::Mood mood() const override { return mood_; }
  void set_mood(grazeling_core::Mood mood) override;
  void create() override;
  void invite() override;
  void nudge(std::string_view member) override;
  std::optional<std::string> join_with_code(std::string_view code) override;
  void leave() override;
  void rename(std::string_view name) override;
  void suspend() override;
  void resume() override;
  void update_presence(double idle_seconds) override;

 private:
  // Set once in the constructor and not replaced afterwards, so references from `controller()`
  // last as long as the adapter.
  std::unique_ptr<grazeling_net::circle::CircleClient> client_;
  grazeling_core::Mood mood_;
  // Indexed by the value of PastureFlag and all false at the start. A fifth flag needs a longer
  // array, since the index is not checked.
  bool flags_[4] = {};
};

}  // namespace grazeling::win::ui
