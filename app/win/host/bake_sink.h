#pragma once
// The host's side of the bake worker's reports: each becomes a worker message that wakes the
// listener.
#include <memory>

#include "app/win/host/events.h"
#include "render/bake_sink.h"

namespace grazeling::win::host {

class HostBakeSink final : public grazeling_render::BakeSink {
 public:
  explicit HostBakeSink(WorkerMessageList& messages = worker_messages()) : messages_(messages) {}

  void progress() override;
  void done(std::uint64_t job_id, std::string plate_key,
            std::expected<std::shared_ptr<const grazeling_render::BakedPlate>, std::string> result)
      override;

 private:
  WorkerMessageList& messages_;
};

}  // namespace grazeling::win::host
