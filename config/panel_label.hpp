#pragma once
// The label of the panel window: the context creates the window under it and
// every other part of the program finds the panel by it.
namespace penwick::config {

inline constexpr const char* PANEL_LABEL = "main";

}  // namespace penwick::config
