// The card's outline that a window is cut to where nothing composites.
#include "host/card_shape.hpp"

#include <gtest/gtest.h>

namespace penwick::host {
namespace {

long covered(const std::vector<ShapeRect>& rects) {
    long area = 0;
    for (const auto& r : rects) area += static_cast<long>(r.width) * r.height;
    return area;
}

TEST(CardOutline, CoversTheCardInsideItsMarginWithRoundedCorners) {
    // A 8 x 6 card 2 px inside a 12 x 10 window, corners of 3: the corner
    // pixels whose centres lie outside the arcs are left out.
    EXPECT_EQ(card_outline(12, 10, 2, 3), (std::vector<ShapeRect>{{3, 2, 6, 1}, {2, 3, 8, 4}, {3, 7, 6, 1}}));
    // Square corners: the card itself.
    EXPECT_EQ(card_outline(600, 300, 20, 0), (std::vector<ShapeRect>{{20, 20, 560, 260}}));
}

TEST(CardOutline, ThePanelsCardStaysInsideItsRectangleAndMirrorsItself) {
    const auto rects = card_outline(600, 300, 20, 14);
    for (const auto& r : rects) {
        EXPECT_GE(r.x, 20);
        EXPECT_GE(r.y, 20);
        EXPECT_LE(r.x + r.width, 580);
        EXPECT_LE(r.y + r.height, 280);
        EXPECT_EQ(r.x - 20, 580 - (r.x + r.width)) << "left and right indents match";
    }
    // Each corner loses about r² (1 - π/4) pixels, 42 for 14.
    const long card = 560L * 260;
    EXPECT_GE(covered(rects), card - 4 * 42 - 16);
    EXPECT_LE(covered(rects), card - 4 * 42 + 16);
    EXPECT_EQ(rects.front().y, 20);
    EXPECT_EQ(rects.back().y + rects.back().height, 280);
}

TEST(CardOutline, NoCardFitsOrTheRadiusIsTooLarge) {
    EXPECT_TRUE(card_outline(40, 300, 20, 14).empty());
    EXPECT_TRUE(card_outline(0, 0, 0, 0).empty());
    // A radius beyond half the card's side is half the side.
    EXPECT_EQ(card_outline(10, 10, 0, 50), card_outline(10, 10, 0, 5));
}

}  // namespace
}  // namespace penwick::host
