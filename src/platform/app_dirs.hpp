#pragma once
// Where the application keeps its files on this machine.
//
// Linux follows the XDG base-directory rules: data under $XDG_DATA_HOME
// (default ~/.local/share), logs under $XDG_STATE_HOME (default
// ~/.local/state), each in a folder named after the application identifier.
// A variable that is unset, empty or not an absolute path is ignored, as the
// rules require.
#include <filesystem>

#include "base/result.hpp"

namespace penwick::platform {

inline constexpr const char* APP_IDENTIFIER = "app.penwick.main";

// The application data directory (the settings file lives here). Fails when
// neither the XDG variable nor a home directory can be found.
Result<std::filesystem::path> app_data_dir();

// The directory of the log file.
Result<std::filesystem::path> app_log_dir();

}  // namespace penwick::platform
