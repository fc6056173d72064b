#include "base/secret_values.hpp"

#include <gtest/gtest.h>

#include "base/echo.hpp"

namespace penwick {
namespace {

// The registry is one for the process: every test uses values of its own.
TEST(SecretValues, EveryOccurrenceOfEveryRememberedValueIsReplaced) {
    remember_secret("rt-alpha-0123456789");
    remember_secret("at-beta-0123456789");
    EXPECT_EQ(without_secrets("refresh rt-alpha-0123456789, access at-beta-0123456789, again rt-alpha-0123456789"),
              "refresh [secret], access [secret], again [secret]");
    EXPECT_EQ(without_secrets("nothing secret here"), "nothing secret here");
    // Remembered twice, kept once.
    remember_secret("rt-alpha-0123456789");
    EXPECT_EQ(without_secrets("rt-alpha-0123456789rt-alpha-0123456789"), "[secret][secret]");
}

TEST(SecretValues, AValueInsideALongerOneAndShortValues) {
    remember_secret("inner-gamma-42");
    remember_secret("outer-inner-gamma-42-tail");
    // The longer value goes first, so nothing of it is left around the marker.
    EXPECT_EQ(without_secrets("x outer-inner-gamma-42-tail y inner-gamma-42"), "x [secret] y [secret]");
    // Too short to be a secret: ordinary words stay.
    remember_secret("pass");
    remember_secret("");
    EXPECT_EQ(without_secrets("a pass word"), "a pass word");
}

TEST(SecretValues, OnlyTheNewestAreKeptButAReplacedValueStaysASecret) {
    remember_secret("old-token-delta-1");
    remember_secret("new-token-delta-2");  // a renewal replaced it; the old one may still be valid
    EXPECT_EQ(without_secrets("old-token-delta-1 new-token-delta-2"), "[secret] [secret]");
    for (std::size_t i = 0; i < SECRETS_KEPT; ++i) remember_secret("filler-token-" + std::to_string(i) + "-xxxxxx");
    EXPECT_EQ(without_secrets("old-token-delta-1"), "old-token-delta-1");
    EXPECT_EQ(without_secrets("filler-token-0-xxxxxx"), "[secret]");
}

TEST(Echo, ShortTextStaysLongTextIsCutAtACharacterWithTheCount) {
    EXPECT_EQ(bounded_text("short", 10), "short");
    EXPECT_EQ(bounded_text("0123456789", 10), "0123456789");
    EXPECT_EQ(bounded_text("0123456789ab", 10), "0123456789\u2026 (2 more bytes)");
    // "é" is two bytes: a cut between them goes back before it.
    EXPECT_EQ(bounded_text("abcdefghi\u00e9z", 10), "abcdefghi\u2026 (3 more bytes)");
    EXPECT_EQ(bounded_text("abc", 10, 7), "abc\u2026 (7 more bytes)");
}

TEST(Echo, SecretsGoBeforeTheCutSoNoHalfOfOneIsShown) {
    const std::string secret = "rt-epsilon-secret-value-0123456789";
    remember_secret(secret);
    // The secret straddles the bound: cut first, its first half would show.
    const std::string text = std::string(20, 'a') + secret + std::string(100, 'b');
    const std::string echoed = echo_of(text, 30);
    EXPECT_EQ(echoed.find("rt-epsilon"), std::string::npos) << echoed;
    EXPECT_TRUE(echoed.starts_with(std::string(20, 'a') + "[secret]")) << echoed;
    // A long text is cleaned only where it is shown, and counted whole.
    const std::string big(10'000'000, 'x');
    EXPECT_EQ(echo_of(big, 4), "xxxx\u2026 (9999996 more bytes)");
}

}  // namespace
}  // namespace penwick
