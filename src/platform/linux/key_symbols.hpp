#pragma once
// Key symbols (the X11 and xkbcommon keysyms, one numbering) of the keys an
// accelerator names, for the backends that bind or describe a hotkey by its
// symbol: the X11 key grab, and on Wayland the portal's trigger text and the
// compositor's key binding.
#include <cstdint>
#include <string>
#include <string_view>

namespace penwick::platform {

// The keysym of a browser key code ("KeyE" gives the one of "e", "F5" of
// F5, "ArrowUp" of Up); 0 (NoSymbol) for a code it does not know.
std::uint32_t keysym_of_code(std::string_view code);

// The keysym's name as xkbcommon writes it ("e", "F5", "space", "KP_1");
// empty for NoSymbol.
std::string keysym_name(std::uint32_t keysym);

}  // namespace penwick::platform
