#include "host/card_shape.hpp"

#include <algorithm>
#include <cmath>

namespace penwick::host {

std::vector<ShapeRect> card_outline(int width, int height, int inset, int radius) {
    const int card_width = width - 2 * inset;
    const int card_height = height - 2 * inset;
    if (card_width <= 0 || card_height <= 0) return {};
    const int r = std::clamp(radius, 0, std::min(card_width, card_height) / 2);

    // How far row `row` of a corner's `r` rows starts inside the card's edge.
    auto corner_indent = [r](int row) {
        const double dy = r - (row + 0.5);
        const double half = std::sqrt(static_cast<double>(r) * r - dy * dy);
        return static_cast<int>(std::ceil(r - half - 0.5));
    };

    std::vector<ShapeRect> rows;
    auto add = [&](int y, int indent) {
        const ShapeRect row{inset + indent, y, card_width - 2 * indent, 1};
        if (row.width <= 0) return;
        if (!rows.empty() && rows.back().x == row.x && rows.back().width == row.width &&
            rows.back().y + rows.back().height == y) {
            ++rows.back().height;
            return;
        }
        rows.push_back(row);
    };
    for (int row = 0; row < r; ++row) add(inset + row, corner_indent(row));
    if (card_height - 2 * r > 0) {
        rows.push_back({inset, inset + r, card_width, card_height - 2 * r});
    }
    for (int row = r - 1; row >= 0; --row) add(inset + card_height - 1 - row, corner_indent(row));
    return rows;
}

}  // namespace penwick::host
