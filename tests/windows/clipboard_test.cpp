// The clipboard of another process, saved and restored byte for byte, and
// one that another process keeps open.
#include <gtest/gtest.h>

#include <algorithm>

#include "other_app.hpp"
#include "platform/clipboard.hpp"
#include "run_other_app.hpp"

namespace penwick {
namespace {

const platform::ClipboardFormat* find(const platform::ClipboardContent& content, const std::string& name) {
    auto it = std::find_if(content.begin(), content.end(), [&](const auto& item) { return item.target == name; });
    return it == content.end() ? nullptr : &*it;
}

TEST(Win32Clipboard, EveryFormatOfAnotherProgramIsRestoredByteForByte) {
    auto opened = platform::system_clipboard();
    ASSERT_TRUE(opened.has_value()) << opened.error();
    platform::Clipboard& clipboard = **opened;
    platform::ClipboardContent saved;
    {
        test::OtherApp owner(L"clipboard");
        ASSERT_TRUE(owner.ok());
        auto content = clipboard.save();
        ASSERT_TRUE(content.has_value()) << content.error();
        saved = *content;
    }
    const std::pair<std::string, std::vector<std::uint8_t>> offered[] = {
        {"CF_UNICODETEXT", test::unicode_text()},
        {"CF_DIB", test::dib()},
        {"HTML Format", test::html()},
        {"Penwick Test Format", test::custom()},
    };
    for (const auto& [name, bytes] : offered) {
        const auto* item = find(saved, name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(item->data, bytes) << name;
    }
    EXPECT_EQ(clipboard.read_text(), "caf\u00e9 \u2603 text");

    ASSERT_TRUE(clipboard.write_text("replaced"));
    EXPECT_EQ(clipboard.read_text(), "replaced");
    ASSERT_TRUE(clipboard.restore(saved));

    auto again = clipboard.save();
    ASSERT_TRUE(again.has_value()) << again.error();
    for (const auto& [name, bytes] : offered) {
        const auto* item = find(*again, name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(item->data, bytes) << name;
    }
    for (const auto& item : saved) {
        const auto* restored = find(*again, item.target);
        ASSERT_NE(restored, nullptr) << item.target;
        EXPECT_EQ(restored->data, item.data) << item.target;
    }

    ASSERT_TRUE(clipboard.clear());
    EXPECT_EQ(clipboard.save()->size(), 0u);
    EXPECT_FALSE(clipboard.read_text().has_value());
}

// Text held only for a moment offers the format that Windows' clipboard
// history, the cloud clipboard and the monitors that follow the convention
// leave out; text written for the user does not.
TEST(Win32Clipboard, TransientTextIsExcludedFromClipboardMonitors) {
    auto opened = platform::system_clipboard();
    ASSERT_TRUE(opened.has_value()) << opened.error();
    platform::Clipboard& clipboard = **opened;
    const std::string exclude = "ExcludeClipboardContentFromMonitorProcessing";

    ASSERT_TRUE(clipboard.write_transient_text("pasted back"));
    auto transient = clipboard.save();
    ASSERT_TRUE(transient.has_value()) << transient.error();
    EXPECT_NE(find(*transient, exclude), nullptr);
    EXPECT_EQ(clipboard.read_text(), "pasted back");

    ASSERT_TRUE(clipboard.write_text("copied for the user"));
    auto kept = clipboard.save();
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(find(*kept, exclude), nullptr);
}

TEST(Win32Clipboard, AClipboardHeldOpenElsewhereFailsAfterTheRetriesAndWorksOnceFreed) {
    auto opened = platform::system_clipboard();
    ASSERT_TRUE(opened.has_value()) << opened.error();
    {
        test::OtherApp holder(L"hold-clipboard");
        ASSERT_TRUE(holder.ok());
        auto refused = (*opened)->write_text("blocked");
        ASSERT_FALSE(refused.has_value());
        EXPECT_TRUE(refused.error().starts_with("The clipboard is held by another program")) << refused.error();
    }
    ASSERT_TRUE((*opened)->write_text("free again"));
    EXPECT_EQ((*opened)->read_text(), "free again");
}

}  // namespace
}  // namespace penwick
