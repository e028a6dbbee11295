#pragma once
// What the ring of drops may ask and do of the meadow it opens on. The ring code never
// touches a meadow directly: the desktop screens and the main window hand their meadow in
// through this interface, and the ring's own tests use a small fake.
#include <cstdint>
#include <optional>

namespace grazeling::ring_layout {

// A drop of the ring: 0..4 the moods (Calm, Happy, Missing You, Tired, Busy), 5 back to
// the clouds, 6 none.
using RingSlot = std::uint8_t;
inline constexpr RingSlot kCloudsSlot = 5;
inline constexpr RingSlot kNoSlot = 6;

// Tags of `held` and `pick`. A held object without an id has the tag "other", which
// compares equal to itself by its tag alone.
inline constexpr std::uint64_t kTagOther = 0;
inline constexpr std::uint64_t kTagCloud = 1;
inline constexpr std::uint64_t kTagSheep = 2;
inline constexpr std::uint64_t kTagNothing = 3;

struct SceneTag {
  std::uint64_t tag = kTagNothing;
  std::uint64_t id = 0;
  friend bool operator==(const SceneTag&, const SceneTag&) = default;
};

// The held sheep's box in pixels of the meadow's view: centre and half size.
struct SceneBox {
  float centre_x = 0.0f;
  float centre_y = 0.0f;
  float half_width = 0.0f;
  float half_height = 0.0f;
  friend bool operator==(const SceneBox&, const SceneBox&) = default;
};

class RingScene {
 public:
  virtual ~RingScene() = default;
  // The box of the held sheep; nothing while no sheep is held or it is not on screen.
  virtual std::optional<SceneBox> dragged_box() const = 0;
  // Whether the held sheep belongs to another member.
  virtual bool dragged_member() const = 0;
  virtual SceneTag held() const = 0;
  // Lets go of the hold without applying anything.
  virtual void clear_hold() = 0;
  // Sends the held sheep back to the clouds; only the user's own sheep goes.
  virtual void send_back() = 0;
  // Gives the held sheep the mood of a slot 0..4 and ends the hold.
  virtual void apply_choice(RingSlot slot) = 0;
  // Ends whatever the pointer was doing in the meadow without applying it.
  virtual void cancel_hold() = 0;
  // What lies under a point of the view: a sheep first, else a ripe cloud, else nothing.
  virtual SceneTag pick(float x, float y) const = 0;
};

}  // namespace grazeling::ring_layout
