#pragma once
// For tests: while one of these lives, every log call of the process goes to it instead of the
// installed sink, through the same level and target filters and the same line format (the
// elapsed time reads 0.000). One at a time; not for use from several tests at once.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"

namespace grazeling_core::log {

class ScopedLogCapture {
 public:
  explicit ScopedLogCapture(LevelFilter max_level = LevelFilter::Trace);
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  std::vector<std::string> lines() const;
  bool contains(std::string_view text) const;

 private:
  class Output;
  Output* output_;  // owned by sink_
  LogSink sink_;
};

}  // namespace grazeling_core::log
