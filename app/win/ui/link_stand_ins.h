/*
 * Implements both link interfaces with setters that mostly drop what they are given and getters
 * that mostly report nothing. The part common to both links sits in a template over the interface,
 * so the pair and pasture versions inherit it and add their own calls. The few values that are
 * remembered live in protected members, where a derived class can fill them in before UI code
 * reads them back.
 */
#pragma once
// Links that hold no pairing and no pasture: the base of the tests' recording links, which
// override only what they watch.
#include "app/win/ui/links.h"

namespace grazeling::win::ui {

// What both links take and tell alike, with nothing behind it: an empty roster, no link.
template <class Link>
class SettingsStandIn : public Link {
 public:
  void set_pastures_folder(std::optional<std::filesystem::path>) override {}
  void set_scene_choice(std::uint8_t) override {}
  void set_outfit(grazeling_core::Outfit) override {}
  // Gives a reference to the member, so a derived class that changes roster_ changes what the next
  // read sees.
  const grazeling_core::Roster& roster() const override { return roster_; }
  std::set<std::string> member_names() const override { return {}; }
  std::shared_ptr<grazeling_core::simulation::Flock> shared_flock() const override {
    return nullptr;
  }
  void send_command(grazeling_core::PlayEvent) override {}
  std::string status_text() const override { return {}; }
  bool request_busy() const override { return false; }
  std::optional<std::string> link_error() const override { return std::nullopt; }
  std::optional<std::string> my_id() const override { return std::nullopt; }
  bool link_running() const override { return false; }
  void publish_me() override {}

 protected:
  grazeling_core::Roster roster_;
};

class PairStandIn : public SettingsStandIn<PairLink> {
 public:
  // Stays false even after set_pairing, which drops its argument. A derived class that wants a
  // pairing has to override this as well as fill pairing_.
  bool has_pairing() const override { return false; }
  void stop_link(std::optional<milliseconds>) override {}
  std::vector<DuoEvent> tick() override { return {}; }
  void set_pairing(grazeling_net::pairing::Pairing) override {}
  void unpair() override {}
  void request_pairing() override {}
  std::optional<std::string> invite_code() const override { return std::nullopt; }
  std::optional<std::string> partner_text() const override { return std::nullopt; }
  std::optional<grazeling_core::Outfit> outfit() const override { return std::nullopt; }
  grazeling_core::Mood mood() const override { return mood_; }
  void set_mood(grazeling_core::Mood mood) override { mood_ = mood; }
  void refresh() override {}
  const std::optional<grazeling_net::pairing::Pairing>& pairing() const override {
    return pairing_;
  }
  void rebuild(std::unique_ptr<PairLink>) override {}
  void load_pairing() override {}
  void set_locked(bool) override {}
  void set_asleep(bool) override {}
  void suspend() override {}
  void resume() override {}

 protected:
  grazeling_core::Mood mood_ = grazeling_core::Mood::Calm;
  std::optional<grazeling_net::pairing::Pairing> pairing_;
};

class PastureStandIn : public SettingsStandIn<PastureLink> {
 public:
  void set_me(std::string name, std::string, grazeling_core::Mood mood) override {
    name_ = std::move(name);
    mood_ = mood;
  }
  bool in_pasture() const override { return false; }
  bool owner() const override { return false; }
  std::optional<std::string> title() const override { return std::nullopt; }
  const std::string& name() const override { return name_; }
  // The flags are really kept, so the result is the one the interface promises: with Pair clear,
  // set_pause(Pair, true) gives true and the same call again gives false. No pause rule runs here,
  // so nothing is published and no link starts or stops.
  bool set_pause(PastureFlag flag, bool on) override {
    bool& slot = flags_[static_cast<std::size_t>(flag)];
    const bool changed = slot != on;
    slot = on;
    return changed;
  }
  bool pause(PastureFlag flag) const override { return flags_[static_cast<std::size_t>(flag)]; }
  bool any_pause() const override {
    for (bool f : flags_) {
      if (f) return true;
    }
    return false;
  }
  void publish_roster() override {}
  void start_link() override {}
  void stop_link(std::optional<milliseconds>) override {}
  void read_circle_keep() override {}
  std::vector<CircleEvent> tick() override { return {}; }
  grazeling_core::Mood mood() const override { return mood_; }
  void set_mood(grazeling_core::Mood mood) override { mood_ = mood; }
  void create() override {}
  void invite() override {}
  void nudge(std::string_view) override {}
  std::optional<std::string> join_with_code(std::string_view) override { return std::nullopt; }
  void leave() override {}
  void rename(std::string_view name) override { name_ = std::string(name); }
  // Writes the Screen slot directly, so pause(Screen) and any_pause() follow suspend and resume.
  void suspend() override { flags_[static_cast<std::size_t>(PastureFlag::Screen)] = true; }
  void resume() override { flags_[static_cast<std::size_t>(PastureFlag::Screen)] = false; }
  void update_presence(double) override {}

 protected:
  std::string name_;
  grazeling_core::Mood mood_ = grazeling_core::Mood::Calm;
  // One slot per PastureFlag, from Locked at 0 to Shutdown at 3. A fifth flag needs a fifth slot,
  // or set_pause would write past the end.
  bool flags_[4] = {};
};

}  // namespace grazeling::win::ui
