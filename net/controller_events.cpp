/*
 * Runs a request body on a detached, named thread. Nothing joins it, so the body has to own what
 * it uses; only a failed start is reported to the caller.
 */
#include "net/controller_events.h"

#include <system_error>
#include <thread>

#include "core/thread_name.h"

namespace grazeling_net::live {

std::expected<void, std::string> start_request_thread(std::string_view name,
                                                      std::function<void()> body) {
  try {
    std::thread([name = std::string(name), body = std::move(body)] {
      grazeling_core::name_this_thread(name);
      body();
    }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

}  // namespace grazeling_net::live
