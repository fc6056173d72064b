#pragma once
// The outline of a page's card as rectangles, for cutting a window to it:
// pure arithmetic, unit-tested without a display.
#include <vector>

namespace penwick::host {

struct ShapeRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ShapeRect&) const = default;
};

// The pixels of a `width` x `height` window that its card covers: the card
// stands `inset` pixels inside the window's edges and its corners are
// rounded by `radius`; a pixel belongs to it when its centre does. Rows of
// the same span are merged. Empty when no card fits.
std::vector<ShapeRect> card_outline(int width, int height, int inset, int radius);

}  // namespace penwick::host
