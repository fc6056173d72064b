#include "host/monitor_choice.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace penwick::host {

namespace {

// Edges as 64-bit values: positions near the ends of the 32-bit range plus a
// size do not overflow.
struct Span {
    std::int64_t begin;
    std::int64_t end;
};

std::int64_t overlap(Span a, Span b) {
    return std::max<std::int64_t>(0, std::min(a.end, b.end) - std::max(a.begin, b.begin));
}

// How far `point` lies outside `span` (0 inside).
std::int64_t distance(std::int64_t point, Span span) {
    if (point < span.begin) return span.begin - point;
    if (point >= span.end) return point - span.end + 1;
    return 0;
}

Span horizontal(PhysicalPosition p, PhysicalSize s) { return {p.x, std::int64_t{p.x} + s.width}; }
Span vertical(PhysicalPosition p, PhysicalSize s) { return {p.y, std::int64_t{p.y} + s.height}; }

// The nearest start of a span of `length` inside `within`, from `start`; the
// span's start when it is too long for it.
std::int64_t clamp_start(std::int64_t start, std::int64_t length, Span within) {
    if (start + length > within.end) start = within.end - length;
    return std::max(start, within.begin);
}

}  // namespace

std::optional<Monitor> monitor_holding(const std::vector<Monitor>& monitors, PhysicalRect window) {
    if (monitors.empty()) return std::nullopt;
    const Span wx = horizontal(window.position, window.size);
    const Span wy = vertical(window.position, window.size);

    const Monitor* best = nullptr;
    std::int64_t best_area = 0;
    for (const auto& monitor : monitors) {
        const std::int64_t area = overlap(wx, horizontal(monitor.position, monitor.size)) *
                                  overlap(wy, vertical(monitor.position, monitor.size));
        if (area > best_area) {
            best = &monitor;
            best_area = area;
        }
    }
    if (best) return *best;

    const std::int64_t cx = wx.begin + (wx.end - wx.begin) / 2;
    const std::int64_t cy = wy.begin + (wy.end - wy.begin) / 2;
    std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
    for (const auto& monitor : monitors) {
        const std::int64_t dx = distance(cx, horizontal(monitor.position, monitor.size));
        const std::int64_t dy = distance(cy, vertical(monitor.position, monitor.size));
        const std::int64_t d = dx * dx + dy * dy;
        if (d < best_distance) {
            best = &monitor;
            best_distance = d;
        }
    }
    return *best;
}

std::optional<PhysicalPosition> position_kept_on_monitors(const std::vector<Monitor>& monitors, PhysicalRect window) {
    const Span wx = horizontal(window.position, window.size);
    const Span wy = vertical(window.position, window.size);
    // Mirrored monitors show the same pixels: each area counts once.
    std::vector<const Monitor*> distinct;
    for (const auto& monitor : monitors) {
        const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const Monitor* other) {
            return other->position == monitor.position && other->size == monitor.size;
        });
        if (!seen) distinct.push_back(&monitor);
    }
    std::int64_t shown = 0;
    for (const Monitor* monitor : distinct)
        shown += overlap(wx, horizontal(monitor->position, monitor->size)) *
                 overlap(wy, vertical(monitor->position, monitor->size));
    if (shown >= (wx.end - wx.begin) * (wy.end - wy.begin)) return std::nullopt;

    auto holder = monitor_holding(monitors, window);
    if (!holder) return std::nullopt;
    const auto x = clamp_start(wx.begin, wx.end - wx.begin, horizontal(holder->position, holder->size));
    const auto y = clamp_start(wy.begin, wy.end - wy.begin, vertical(holder->position, holder->size));
    return PhysicalPosition{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

}  // namespace penwick::host
