// Penwick: the crash hook, then the application. Started again by the crash
// hook with "--crash-dialog TEXT", it only draws the crash box; started with
// "--trigger", it only presses the running instance's hotkey.
#include "shell/crash_hook.hpp"
#include "shell/run.hpp"
#include "shell/trigger_call.hpp"

int main(int argc, char** argv) {
    if (penwick::shell::is_crash_dialog_call(argc, argv)) return penwick::shell::run_crash_dialog(argc, argv);
    if (penwick::shell::is_trigger_call(argc, argv)) return penwick::shell::run_trigger_call();
    penwick::shell::main_entry();
}
