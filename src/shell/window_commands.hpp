#pragma once
// The shell's own small page commands.
#include "base/json.hpp"
#include "base/result.hpp"
#include "host/app.hpp"
#include "shell/state.hpp"

namespace penwick::shell {

// `set_keep_window`: while `keep` is true, the panel stays up when it loses focus.
Result<Json> set_keep_window(KeepWindow& keep_state, bool keep);

// `open_settings`: shows the settings window, creating it when there is none.
Result<Json> open_settings(host::App& app);

// `hide_app`: nothing to do on this platform (the page hides the window itself).
Result<Json> hide_app();

}  // namespace penwick::shell
