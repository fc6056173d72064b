#pragma once
// How a window's page looks before it has drawn itself: the stored appearance
// decides the document's "dark" class and the web view's background, so the
// first frame already has the shade the page is about to choose.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace penwick::host {

// A script for the start of the document: sets the class "dark" on the root
// element as the page's own appearance step does for `appearance` ("dark"
// sets it, "light" removes it, anything else follows the colour scheme of the
// moment). Empty for an empty appearance: nothing is known yet.
std::string appearance_class_script(std::string_view appearance);

// A script that sets the class "opaque-window" on the root element when
// `opaque`, and removes it otherwise: where nothing composites the screen, a
// transparent window's transparent pixels show black, the host cuts the
// window to the page's card, and the page keeps its card within that outline.
std::string opaque_window_script(bool opaque);

// Whether `appearance` shows dark; "system" and unknown values follow
// `system_dark`.
bool appearance_is_dark(std::string_view appearance, bool system_dark);

// The background of the shade, or none when the window sets none for it.
std::optional<std::uint32_t> background_for(bool dark, std::optional<std::uint32_t> light,
                                            std::optional<std::uint32_t> dark_colour);

}  // namespace penwick::host
