#pragma once
// A room link over the relay connection: what the controllers start in the program.
#include "net/relay_connection.h"
#include "net/room_link.h"

namespace grazeling_net::live {

// Starts the relay connection for the room; the connection's platform pieces are the
// defaults of RelayConfig unless `base` says otherwise.
LinkStarter relay_link_starter(RelayConfig base = {});

}  // namespace grazeling_net::live
