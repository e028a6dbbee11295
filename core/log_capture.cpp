/*
 * Diverts logging into a list of strings for the life of one object. The constructor places its
 * own sink in the capture slot, and the destructor clears the slot before that sink is destroyed.
 */
#include "core/log_capture.h"

namespace grazeling_core::log {
namespace {

class StoppedClock final : public MonotonicClock {
 public:
  std::chrono::nanoseconds now() const override { return std::chrono::nanoseconds{0}; }
};

}  // namespace

class ScopedLogCapture::Output final : public LogOutput {
 public:
  void write(std::string_view line) override {
    // The sink is built with to_file false and takes no lock around writes, so the output guards
    // its own list.
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  }
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

ScopedLogCapture::ScopedLogCapture(LevelFilter max_level)
    : output_(new Output),
      sink_(max_level, false, std::unique_ptr<LogOutput>(output_),
            std::make_shared<const StoppedClock>()) {
  detail::set_capture_sink(&sink_);
}

ScopedLogCapture::~ScopedLogCapture() { detail::set_capture_sink(nullptr); }

std::vector<std::string> ScopedLogCapture::lines() const {
  std::lock_guard lock(output_->mutex);
  return output_->lines;
}

bool ScopedLogCapture::contains(std::string_view text) const {
  std::lock_guard lock(output_->mutex);
  for (const std::string& line : output_->lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace grazeling_core::log
