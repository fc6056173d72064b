#pragma once
// The running program's own file, and starting it again as a helper process
// (the crash box). Linux only: the Windows build has no program.
#include <filesystem>

#include "base/result.hpp"

namespace penwick::platform {

// The running program's file (symlinks resolved); fails with the system's text.
Result<std::filesystem::path> running_executable();

// Starts the running program again with `arguments` (argv[0] first, null
// last) and waits until it ends. It is the very file this process runs, even
// when an update has replaced the file on disk since the start. The child
// starts with no signal blocked and keeps standard input, output and error
// only. Async-signal-safe; failures are ignored.
void run_self_and_wait(char* const arguments[]) noexcept;

}  // namespace penwick::platform
