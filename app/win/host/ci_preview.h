#pragma once
// The measurement's preview check: it opens the main window, resizes it once frames arrive
// and records when the resized frames came. The main window supplies a PreviewWindow; the
// check's progress is a plain state machine.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace grazeling::win::host {

class HostController;

// The main window as the preview check sees it.
class PreviewWindow {
 public:
  virtual ~PreviewWindow() = default;
  // Frames the main window has presented so far.
  virtual std::uint64_t presented_frames() = 0;
  // Resizes without moving, reordering or activating; false when it failed.
  virtual bool resize(std::int32_t width, std::int32_t height) = 0;
};

// Opens the main window with its text system and hands its frame deadlines to the
// controller; none when this build has no main window to open.
using PreviewOpener = std::function<std::unique_ptr<PreviewWindow>(HostController&)>;

inline constexpr double kPreviewLimitS = 45.0;
inline constexpr double kPreviewHoldS = 4.0;
inline constexpr std::int32_t kPreviewWidth = 723;
inline constexpr std::int32_t kPreviewHeight = 493;

class PreviewProgress {
 public:
  explicit PreviewProgress(double tp) : tp_(tp) {}

  enum class Action : std::uint8_t { None, Resize, WriteMarker, End };
  // One pass with the main window's count of presented frames.
  Action step(double now, std::uint64_t count);
  // The resize asked for succeeded at this count.
  void resized(std::uint64_t count) { before_resize_ = count; }

  bool over(double now) const { return now >= tp_ + kPreviewLimitS; }
  bool passed() const { return marker_at_.has_value(); }
  std::optional<double> seconds_to_first_present() const { return first_present_; }
  std::optional<std::uint64_t> before_resize() const { return before_resize_; }
  // The preview object with the main window's count now.
  nlohmann::json report(std::uint64_t frames_now) const;

 private:
  double tp_;
  std::optional<double> first_present_;
  std::optional<std::uint64_t> before_resize_;
  std::optional<double> marker_at_;
};

}  // namespace grazeling::win::host
