/*
 * Passes the controllers' calls on to the link held here, doing nothing while the slot is empty,
 * and empties the slot on stop or release.
 */
#include "net/link_slot.h"

namespace grazeling_net::live {

bool LinkSlot::stop(std::optional<std::chrono::nanoseconds> wait) {
  auto link = release();
  if (!link) return false;
  link->stop(wait);
  return true;
}

std::unique_ptr<RoomLink> LinkSlot::release() {
  // Read before the move empties link_; start() gives this end to the next link when its own start
  // names none.
  if (link_) last_end_ = link_->end();
  return std::move(link_);
}

void LinkSlot::event(PlayEvent event) {
  if (link_) link_->event(std::move(event));
}

void LinkSlot::own_event(PlayEventKind kind) {
  if (link_) link_->own_event(kind);
}

void LinkSlot::publish(std::vector<std::uint8_t> payload, std::optional<Keep> keep) {
  if (link_) link_->publish(std::move(payload), std::move(keep));
}

void LinkSlot::drop(std::string key) {
  if (link_) link_->drop(std::move(key));
}

void LinkSlot::set_mood(std::uint8_t mood) {
  if (!link_) return;
  link_->set_mood(mood);
  link_->own_event(PlayEventKind::Mood);
}

}  // namespace grazeling_net::live
