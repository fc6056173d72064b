#pragma once
// The mouse pointer's position on the screen.
#include <cstdint>

#include "base/result.hpp"

namespace penwick::platform {

struct PointerPosition {
    std::int32_t x = 0;  // screen coordinates, physical pixels
    std::int32_t y = 0;
    bool operator==(const PointerPosition&) const = default;
};

// Fails with a text that names the system call and the reason.
Result<PointerPosition> pointer_position();

}  // namespace penwick::platform
