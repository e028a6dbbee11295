#pragma once
// The program's two links built from its settings: the pair controller and the
// shared-pasture client behind the UI's link interfaces.
#include <memory>
#include <string>

#include "app/win/ui/links.h"
#include "net/pasture.h"

namespace grazeling::settings {
class SettingsStore;
}  // namespace grazeling::settings

namespace grazeling::win::ui {

// Signed in to the account, the pair meets on the account's relay and keeps its pairing in
// memory only (it comes from the account's seat); signed out, it uses the relay and keeps the
// pairing under "duo.v2". My mood is "circle.mood". Nothing is loaded yet.
std::unique_ptr<PairLink> build_pair_controller(
    const std::shared_ptr<settings::SettingsStore>& settings, grazeling_net::pasture::Waker waker,
    bool signed_in);

// The shared-pasture client with my name, time zone and mood, its membership kept under
// "circle.relay.v1".
std::unique_ptr<PastureLink> build_pasture_client(
    const std::shared_ptr<settings::SettingsStore>& settings, grazeling_net::pasture::Waker waker,
    std::string name, std::string time_zone);

}  // namespace grazeling::win::ui
