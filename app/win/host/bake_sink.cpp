/*
 * Both reports just post a message and return; the plate or the error text is dealt with by
 * whoever takes the list.
 */
#include "app/win/host/bake_sink.h"

namespace grazeling::win::host {

void HostBakeSink::progress() { messages_.post(message::BakeProgress{}); }

void HostBakeSink::done(
    std::uint64_t job_id, std::string plate_key,
    std::expected<std::shared_ptr<const grazeling_render::BakedPlate>, std::string> result) {
  messages_.post(message::BakeDone{job_id, std::move(plate_key), std::move(result)});
}

}  // namespace grazeling::win::host
