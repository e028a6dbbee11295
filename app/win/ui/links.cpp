#include "app/win/ui/links.h"

namespace grazeling::win::ui {

namespace {

class PairStandIn final : public PairLink {
 public:
  void set_pastures_folder(std::optional<std::filesystem::path>) override {}
  void set_scene_choice(std::uint8_t) override {}
  void set_outfit(grazeling_core::Outfit) override {}
  bool has_pairing() const override { return false; }
  void stop_link(std::optional<milliseconds>) override {}
};

class PastureStandIn final : public PastureLink {
 public:
  void set_pastures_folder(std::optional<std::filesystem::path>) override {}
  void set_scene_choice(std::uint8_t) override {}
  void set_outfit(grazeling_core::Outfit) override {}
  void set_me(std::string, std::string, grazeling_core::Mood) override {}
  bool in_pasture() const override { return false; }
  bool set_pause(PastureFlag, bool) override { return false; }
  bool any_pause() const override { return false; }
  void publish_me() override {}
  void publish_roster() override {}
  void start_link() override {}
  void stop_link(std::optional<milliseconds>) override {}
  void read_circle_keep() override {}
};

}  // namespace

std::unique_ptr<PairLink> make_pair_stand_in() { return std::make_unique<PairStandIn>(); }
std::unique_ptr<PastureLink> make_pasture_stand_in() {
  return std::make_unique<PastureStandIn>();
}

void hold_pasture_for_pair(PastureLink& pasture, bool pair_in_use) {
  const bool changed = pasture.set_pause(PastureFlag::Pair, pair_in_use);
  if (changed && pasture.in_pasture()) {
    if (pasture.any_pause()) {
      pasture.publish_me();
      pasture.stop_link(std::nullopt);
    } else {
      pasture.start_link();
      pasture.publish_roster();
    }
  }
  pasture.read_circle_keep();
}

}  // namespace grazeling::win::ui
