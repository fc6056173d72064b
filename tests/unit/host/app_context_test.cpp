#include "config/app_context.hpp"

#include <gtest/gtest.h>

#include "base/build_config.hpp"

namespace penwick::config {
AssetTable host_fixture_assets();
}

namespace {

using namespace penwick;

TEST(AppContext, IdentityPanelAndIconAreTheApplications) {
    auto context = config::generated_context(config::host_fixture_assets());
    EXPECT_EQ(context.package.product_name, "Penwick");
    EXPECT_EQ(context.package.version, "0.4.4");
    EXPECT_EQ(context.package.identifier, "app.penwick.main");
    EXPECT_EQ(context.updater.pubkey, build_config::UPDATER_PUBKEY);
    ASSERT_NE(context.permissions, nullptr);
    EXPECT_EQ(context.permissions->identifier, "panel-and-settings");
    EXPECT_EQ(context.assets.size(), 5u);

    ASSERT_EQ(context.windows.size(), 1u);
    const auto& panel = context.windows[0];
    EXPECT_EQ(panel.label, "main");
    EXPECT_EQ(panel.title, "Penwick");
    EXPECT_EQ(panel.url, "index.html");
    EXPECT_EQ(panel.width, 600);
    EXPECT_EQ(panel.height, 300);
    EXPECT_FALSE(panel.resizable);
    EXPECT_FALSE(panel.decorations);
    EXPECT_TRUE(panel.transparent);
    EXPECT_TRUE(panel.always_on_top);
    EXPECT_TRUE(panel.skip_taskbar);
    EXPECT_FALSE(panel.visible);
    EXPECT_FALSE(panel.shadow);
    EXPECT_TRUE(panel.focus);
    EXPECT_FALSE(panel.center);

    EXPECT_EQ(context.default_icon.width, 32u);
    EXPECT_EQ(context.default_icon.height, 32u);
    ASSERT_EQ(context.default_icon.rgba.size(), 4096u);
    // The mark is drawn on transparency: opaque near-black in the middle, clear at the corner.
    auto pixel = [&](int x, int y) { return context.default_icon.rgba.subspan((y * 32 + x) * 4, 4); };
    EXPECT_EQ(pixel(0, 0)[3], 0);
    EXPECT_EQ(pixel(8, 16)[3], 255);
    EXPECT_LT(pixel(8, 16)[0], 40);
}

}  // namespace
