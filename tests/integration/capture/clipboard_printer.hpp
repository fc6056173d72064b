#pragma once
// Readable test failures for clipboard content.
#include <ostream>

#include "platform/clipboard.hpp"

namespace penwick::platform {

inline void PrintTo(const ClipboardFormat& item, std::ostream* out) {
    *out << "{" << item.target << " as " << item.type << "/" << item.format << ", " << item.data.size() << " bytes:";
    for (std::size_t i = 0; i < item.data.size() && i < 12; ++i) *out << " " << int(item.data[i]);
    *out << "}";
}

}  // namespace penwick::platform
