#include "base/latin1.hpp"

#include <gtest/gtest.h>

namespace penwick {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Latin1, TextUpToU00FFGoesBothWaysAndOtherTextHasNoLatin1) {
    const std::pair<std::string, Bytes> both_ways[] = {
        {"", {}},
        {"plain", {'p', 'l', 'a', 'i', 'n'}},
        {"caf\u00e9 \u00a0\u00ff\u0080", {'c', 'a', 'f', 0xE9, ' ', 0xA0, 0xFF, 0x80}},
    };
    for (const auto& [text, latin1] : both_ways) {
        EXPECT_EQ(utf8_to_latin1(text), latin1) << text;
        EXPECT_EQ(latin1_to_utf8(latin1), text);
    }
    const std::string none[] = {
        "\u0100",        // the first code point past Latin-1
        "\u2713 check",  // three bytes
        "\U0001F600",    // four bytes
        "ends in \xC3",  // a sequence cut short
        "\xC3(",         // a lead byte without its continuation
        "\xE9",          // a Latin-1 byte that is no UTF-8
    };
    for (const auto& text : none) EXPECT_EQ(utf8_to_latin1(text), std::nullopt) << text;
}

}  // namespace
}  // namespace penwick
