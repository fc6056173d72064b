#pragma once
// The program started as the trigger command (platform/trigger_command.hpp):
// it presses the running instance's hotkey and ends, without starting the
// application.
namespace penwick::shell {

// Whether the arguments are those of the trigger command.
bool is_trigger_call(int argc, char** argv) noexcept;

// Sends the press; answers the exit code: 0 when the instance took it, 1
// (with the reason on standard error) when none runs or it did not answer.
int run_trigger_call();

}  // namespace penwick::shell
