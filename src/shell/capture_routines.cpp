#include "shell/capture_routines.hpp"

#include "capture/hotkey_road.hpp"
#include "capture/replacement.hpp"
#include "capture/state.hpp"

namespace penwick::shell {

CaptureRoutines default_capture_routines() {
    return CaptureRoutines{
        [](host::App& app, runtime::StateRegistry& state, std::optional<capture::SelectedTextContext> capture) {
            capture::show_popup(app, state, std::move(capture));
        },
        [](host::App& app, runtime::StateRegistry& state, std::string text) {
            std::optional<std::string> target;
            if (auto previous = state.try_get<capture::PreviousAppBundleId>()) target = previous->get();
            capture::paste_replacement(app, text, target);
        }};
}

}  // namespace penwick::shell
