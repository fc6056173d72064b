#pragma once
// The web engine (WebKitGTK with its JavaScriptCore and libsoup) is not among
// the libraries the program is linked with: the dynamic linker would load it
// and its hundred dependencies before `main`, before the tray icon can show.
// The host calls WebKit as usual; each function it calls is a trampoline
// (web_engine_stubs.cmake writes them from the host's objects at build time)
// that jumps through a slot which load_web_engine() fills in. A call made
// before that aborts with the function's name.
#include <span>
#include <string>

#include "base/result.hpp"

namespace penwick::host {

// Opens the web engine's libraries and resolves every function the host
// calls; the first call does the work, later calls answer the same result.
// Event-loop thread (or any single thread before the loop runs).
Result<void> load_web_engine();

// What load_web_engine() does, with the libraries given by soname: opened in
// order, then every function looked up the way the dynamic linker would have
// bound it (so a preloaded wrapper still comes first). The slots are written
// only when every library opened and every function was found.
Result<void> open_web_engine(std::span<const std::string> sonames);

// The sonames of the web engine's libraries, taken from their pkg-config
// modules when the build was configured.
std::span<const std::string> web_engine_sonames();

// The functions that go through a slot, in slot order.
std::span<const char* const> web_engine_functions();

}  // namespace penwick::host
