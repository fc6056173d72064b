#include "platform/linux/wayland/activation.hpp"

#include <mutex>
#include <utility>

namespace penwick::platform::wayland {

namespace {
std::mutex token_mutex;
std::optional<std::string> held_token;
}  // namespace

void hold_activation_token(std::string token) {
    std::lock_guard lock(token_mutex);
    held_token = std::move(token);
}

std::optional<std::string> take_activation_token() {
    std::lock_guard lock(token_mutex);
    return std::exchange(held_token, std::nullopt);
}

}  // namespace penwick::platform::wayland
