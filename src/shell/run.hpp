#pragma once
// Start-up: assembles the application and hands the main thread to the event loop.

namespace penwick::shell {

// Plugins, managed state, hooks, the context, then the event loop. Never
// returns: the process ends when the loop does, with the code given to exit.
[[noreturn]] void run();

// The process entry: installs the crash hook, then runs.
[[noreturn]] void main_entry();

}  // namespace penwick::shell
