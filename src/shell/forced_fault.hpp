#pragma once
// A forced fault, to prove from outside that the crash log is written for a
// fault while the web engine is up (it installs fatal-signal handlers of its
// own). Development and test builds only (PENWICK_TEST_SWITCHES):
// PENWICK_FORCE_FAULT=main-stack-overflow overflows the stack of the event
// loop's thread, worker-stack-overflow that of a runtime task, once the
// first page call has arrived. Unset, or in a release build, nothing happens.
#include "host/app.hpp"

namespace penwick::shell {

// Called at each page call; acts on the first one only.
void force_fault_if_asked(host::App& app);

// Recurses until the calling thread's stack runs out.
int overflow_stack(int depth = 0);

}  // namespace penwick::shell
