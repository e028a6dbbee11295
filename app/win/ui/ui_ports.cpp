/*
 * Keeps the installed ports in a thread-local slot, so a thread that never set them gets null.
 */
#include "app/win/ui/ui_ports.h"

namespace grazeling::win::ui {

namespace {
std::shared_ptr<UiPorts>& ports_slot() {
  thread_local std::shared_ptr<UiPorts> ports;
  return ports;
}
}  // namespace

void set_ui_ports(std::shared_ptr<UiPorts> ports) { ports_slot() = std::move(ports); }

UiPorts* ui_ports() { return ports_slot().get(); }

}  // namespace grazeling::win::ui
