#include "shell/capture_routines.hpp"

#include "capture/hotkey_road.hpp"
#include "capture/replacement.hpp"

namespace penwick::shell {

CaptureRoutines default_capture_routines() {
    return CaptureRoutines{
        [](host::App& app, runtime::StateRegistry& state, std::optional<capture::SelectedTextContext> capture) {
            capture::show_popup(app, state, std::move(capture));
        },
        [](host::App& app, runtime::StateRegistry&, std::string text) { capture::paste_replacement(app, text); }};
}

}  // namespace penwick::shell
