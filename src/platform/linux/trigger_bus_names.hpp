#pragma once
// Where the trigger command (platform/trigger_command.hpp) finds the running
// instance on the session bus: the application identifier's name, one
// object, one method.
namespace penwick::platform {

inline constexpr const char* TRIGGER_BUS_NAME = "app.penwick.main";
inline constexpr const char* TRIGGER_OBJECT_PATH = "/app/penwick/main";
inline constexpr const char* TRIGGER_INTERFACE = "app.penwick.main.Trigger";
// Press(a{sv} options): options may hold "activation-token" (s).
inline constexpr const char* TRIGGER_METHOD = "Press";
inline constexpr const char* TRIGGER_TOKEN_OPTION = "activation-token";

}  // namespace penwick::platform
