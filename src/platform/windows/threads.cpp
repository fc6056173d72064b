#include "platform/threads.hpp"

namespace penwick::platform {

// Windows has no alternate signal stacks.
void install_thread_signal_stack() {}

}  // namespace penwick::platform
