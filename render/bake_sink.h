#pragma once
// Where a bake worker reports, without knowing who listens: progress while a job bakes, and
// the end of every job with its plate or the failure's text ("cancelled" for a cancelled job).
// The desktop host turns these into its worker messages.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "render/baked_plate.h"

namespace grazeling_render {

class BakeSink {
 public:
  virtual ~BakeSink() = default;
  // Any thread. The progress itself is in the job's shared progress cell.
  virtual void progress() = 0;
  virtual void done(std::uint64_t job_id, std::string plate_key,
                    std::expected<std::shared_ptr<const BakedPlate>, std::string> result) = 0;
};

}  // namespace grazeling_render
