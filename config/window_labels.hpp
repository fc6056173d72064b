#pragma once
// The labels of the program's windows: a window is created under its label,
// and every other part of the program finds the window by it.
namespace penwick::config {

inline constexpr const char* PANEL_LABEL = "main";
inline constexpr const char* SETTINGS_LABEL = "settings";

}  // namespace penwick::config
