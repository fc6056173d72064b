#pragma once
// The running instance's side of the trigger command (platform/
// trigger_command.hpp): it owns the trigger's name on the session bus and
// takes each Press, from programs of the same user only, as a press of the
// hotkey.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "platform/linux/wayland/session_bus.hpp"

namespace penwick::platform::wayland {

// Called on the bus thread, with the activation token the command brought.
using TriggerPressed = std::function<void(std::optional<std::string> token)>;

class TriggerServer {
public:
    // Exports the object and asks for the name. Another instance holding the
    // name is not a failure here: presses then go to that one (a line on
    // standard error says so).
    static Result<std::unique_ptr<TriggerServer>> publish(std::shared_ptr<SessionBus> bus, TriggerPressed pressed);
    ~TriggerServer();

    struct State;

private:
    explicit TriggerServer(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace penwick::platform::wayland
