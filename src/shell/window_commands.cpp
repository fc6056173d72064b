#include "shell/window_commands.hpp"

#include "shell/settings_window.hpp"

namespace penwick::shell {

Result<Json> set_keep_window(KeepWindow& keep_state, bool keep) {
    keep_state.value.store(keep, std::memory_order_seq_cst);
    return Json(nullptr);
}

Result<Json> open_settings(host::App& app) {
    open_settings_window(app);
    return Json(nullptr);
}

Result<Json> hide_app() { return Json(nullptr); }

}  // namespace penwick::shell
