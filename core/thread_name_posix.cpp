#include <pthread.h>

#include <string>

#include "core/thread_name.h"

namespace grazeling_core {

void name_this_thread(std::string_view name) {
  // Linux keeps at most 15 bytes.
  const std::string text(name.substr(0, 15));
  pthread_setname_np(pthread_self(), text.c_str());
}

}  // namespace grazeling_core
