#pragma once
// The seven preferences the desktop host reads and writes, and the frame-rate choice.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace grazeling::settings {

enum class Quality : std::uint8_t { Saver = 0, Balanced = 1, Smooth = 2 };

// "saver", "balanced", "smooth".
std::string_view quality_text(Quality quality);
// Exactly one of the three texts; anything else is nothing.
std::optional<Quality> quality_from_text(std::string_view text);

// A stored guest position, in a screen's logical units.
struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

class PrefsStore {
 public:
  virtual ~PrefsStore() = default;
  virtual Quality quality() const = 0;
  virtual bool interactive() const = 0;
  virtual bool paused() const = 0;
  virtual std::string theme() const = 0;
  virtual void set_theme(std::string_view scene_id) = 0;
  // The guest points stored for a screen of this logical size.
  virtual std::vector<Point> files(float width, float height) const = 0;
  virtual void set_files(float width, float height, std::span<const Point> points) = 0;
};

}  // namespace grazeling::settings
