// FakeClipboard, X11Clipboard and the Wayland data-control clipboard answer
// the same cases alike. "Another application" is, for the fake,
// take_from_outside; for X11 and Wayland, a second connection that owns the
// clipboard. The Wayland cases run in a Wayland session of their own
// (tests/e2e/wayland, Wayland.ClipboardContract); elsewhere they skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

#include "clipboard_printer.hpp"
#include "contract_backend.hpp"
#include "platform/linux/wayland/data_control.hpp"
#include "platform/linux/x11/clipboard.hpp"
#include "support/fake_clipboard.hpp"

namespace penwick::platform {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

struct ClipboardUnderTest {
    std::shared_ptr<Clipboard> ours;
    // Puts `content` on the clipboard as another application would.
    std::function<void(const ClipboardContent&)> offer_from_outside;
    // Whether a format keeps its type and unit size (X11's); a Wayland
    // format is a MIME type and its bytes.
    bool typed_formats = true;
};
using ClipboardBackend = contract::Backend<std::optional<ClipboardUnderTest>>;

std::optional<ClipboardUnderTest> make_fake_clipboard() {
    auto fake = std::make_shared<FakeClipboard>();
    return ClipboardUnderTest{fake, [fake](const ClipboardContent& c) { fake->take_from_outside(c); }};
}

std::optional<ClipboardUnderTest> make_x11_clipboard() {
    if (!std::getenv("DISPLAY")) return std::nullopt;
    auto ours = x11::X11Clipboard::open();
    auto other = x11::X11Clipboard::open();
    if (!ours || !other) return std::nullopt;
    std::shared_ptr<x11::X11Clipboard> outside = *other;
    return ClipboardUnderTest{*ours, [outside](const ClipboardContent& c) {
                                  auto done = c.empty() ? outside->clear() : outside->restore(c);
                                  ASSERT_TRUE(done.has_value()) << done.error();
                              }};
}

std::optional<ClipboardUnderTest> make_wayland_clipboard() {
    if (!std::getenv("WAYLAND_DISPLAY")) return std::nullopt;
    auto ours_connection = wayland::Connection::open();
    auto other_connection = wayland::Connection::open();
    if (!ours_connection || !other_connection) return std::nullopt;
    auto ours = wayland::DataControlClipboard::open(*ours_connection, wayland::Selection::Clipboard);
    auto other = wayland::DataControlClipboard::open(*other_connection, wayland::Selection::Clipboard);
    if (!ours || !other) return std::nullopt;
    std::shared_ptr<Clipboard> outside = *other;
    std::shared_ptr<Clipboard> mine = *ours;
    return ClipboardUnderTest{mine,
                              [outside, mine](const ClipboardContent& c) {
                                  auto done = c.empty() ? outside->clear() : outside->restore(c);
                                  ASSERT_TRUE(done.has_value()) << done.error();
                                  // Our side hears of it once the compositor told it.
                                  for (int i = 0; i < 200; ++i) {
                                      auto saved = mine->save();
                                      if (saved && *saved == c) return;
                                      std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                  }
                              },
                              false};
}

class ClipboardContract : public testing::TestWithParam<ClipboardBackend> {
protected:
    void SetUp() override {
        auto made = GetParam().make();
        if (!made) GTEST_SKIP() << "needs its display (scripts/with-desktop.sh, tests/support/wayland_session.sh)";
        clip = std::move(*made);
    }
    ClipboardUnderTest clip;
};

struct ReadCase {
    const char* name;
    ClipboardContent offered;
    std::optional<std::string> text;  // nothing: read_text fails with `error`
    std::string error;
};

TEST_P(ClipboardContract, ReadsTextFromWhatAnotherApplicationOffers) {
    const ReadCase cases[] = {
        {"utf8", {{"UTF8_STRING", "UTF8_STRING", 8, bytes("Gr\u00fc\u00dfe")}}, "Gr\u00fc\u00dfe", ""},
        {"latin1 only", {{"STRING", "STRING", 8, {'c', 'a', 'f', 0xE9}}}, "caf\u00e9", ""},
        {"utf8 before latin1",
         {{"STRING", "STRING", 8, {'o', 'l', 'd'}}, {"UTF8_STRING", "UTF8_STRING", 8, bytes("new \u2713")}},
         "new \u2713",
         ""},
        {"text/plain utf-8",
         {{"text/plain;charset=utf-8", "text/plain;charset=utf-8", 8, bytes("plain")}},
         "plain",
         ""},
        {"no text",
         {{"image/png", "image/png", 8, {0x89, 'P', 'N', 'G'}}},
         std::nullopt,
         "The clipboard holds no text"},
        {"empty", {}, std::nullopt, "The clipboard is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clip.offer_from_outside(c.offered);
        auto read = clip.ours->read_text();
        if (c.text) {
            ASSERT_TRUE(read.has_value()) << read.error();
            EXPECT_EQ(*read, *c.text);
        } else {
            ASSERT_FALSE(read.has_value()) << *read;
            EXPECT_EQ(read.error(), c.error);
        }
    }
}

TEST_P(ClipboardContract, SavesWhatAnotherApplicationOffersByteForByte) {
    ClipboardContent offered = {
        {"UTF8_STRING", "UTF8_STRING", 8, bytes("x")},
        {"application/x-pairs", "INTEGER", 16, {1, 0, 2, 0}},
        {"application/x-words", "CARDINAL", 32, {1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}},
    };
    if (!clip.typed_formats)
        offered = {
            {"text/plain;charset=utf-8", "text/plain;charset=utf-8", 8, bytes("x")},
            {"image/png", "image/png", 8, {0x89, 'P', 'N', 'G', 0, 0xff}},
            {"application/x-empty", "application/x-empty", 8, {}},
        };
    clip.offer_from_outside(offered);
    auto saved = clip.ours->save();
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(*saved, offered);
}

TEST_P(ClipboardContract, RefusesMalformedFormatsOnRestore) {
    const struct {
        const char* name;
        ClipboardFormat item;
    } cases[] = {
        {"32-bit data of 3 bytes", {"application/x-words", "CARDINAL", 32, {1, 2, 3}}},
        {"16-bit data of 1 byte", {"application/x-pairs", "INTEGER", 16, {1}}},
        {"unit size 12", {"application/x-odd", "INTEGER", 12, {1, 2, 3}}},
        {"no target", {"", "STRING", 8, {1}}},
        {"no type", {"STRING", "", 8, {1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto restored = clip.ours->restore({FakeClipboard::text_item("kept"), c.item});
        ASSERT_FALSE(restored.has_value());
        EXPECT_EQ(restored.error(), "Cannot restore the clipboard format \"" + c.item.target + "\": malformed data");
    }
}

TEST_P(ClipboardContract, WrittenTextReadsBackAndClearEmpties) {
    ASSERT_TRUE(clip.ours->write_text("h\u00e9llo \u2713").has_value());
    auto read = clip.ours->read_text();
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, "h\u00e9llo \u2713");
    auto saved = clip.ours->save();
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_NE(std::find(saved->begin(), saved->end(), FakeClipboard::text_item("h\u00e9llo \u2713")), saved->end());

    ASSERT_TRUE(clip.ours->clear().has_value());
    EXPECT_EQ(clip.ours->read_text().error(), "The clipboard is empty");
    EXPECT_EQ(clip.ours->save().value(), ClipboardContent{});
}

TEST_P(ClipboardContract, TransientTextReadsBackWithTheNotForHistoryMark) {
    ASSERT_TRUE(clip.ours->write_transient_text("for a moment").has_value());
    EXPECT_EQ(clip.ours->read_text(), "for a moment");
    auto saved = clip.ours->save();
    ASSERT_TRUE(saved.has_value()) << saved.error();
    for (const ClipboardFormat& item :
         {FakeClipboard::text_item("for a moment"),
          ClipboardFormat{"x-kde-passwordManagerHint", "x-kde-passwordManagerHint", 8, bytes("secret")}})
        EXPECT_NE(std::find(saved->begin(), saved->end(), item), saved->end()) << item.target;
}

INSTANTIATE_TEST_SUITE_P(Backends, ClipboardContract,
                         testing::Values(ClipboardBackend{"Fake", make_fake_clipboard},
                                         ClipboardBackend{"X11", make_x11_clipboard},
                                         ClipboardBackend{"Wayland", make_wayland_clipboard}),
                         contract::BackendName{});

}  // namespace
}  // namespace penwick::platform
