#include "host/monitor_choice.hpp"

#include <gtest/gtest.h>

namespace {

using namespace penwick::host;

Monitor monitor(const char* name, int x, int y, unsigned width, unsigned height) {
    Monitor m;
    m.name = name;
    m.position = {x, y};
    m.size = {width, height};
    return m;
}

PhysicalRect rect(int x, int y, unsigned width, unsigned height) { return {{x, y}, {width, height}}; }

TEST(MonitorHolding, PicksTheMonitorTheWindowOverlapsMostElseTheNearest) {
    const std::vector<Monitor> side_by_side = {monitor("left", 0, 0, 1920, 1080),
                                               monitor("right", 1920, 0, 1920, 1080)};
    const std::vector<Monitor> stacked = {monitor("top", 0, 0, 1920, 1080), monitor("bottom", 0, 1080, 2560, 1440)};
    struct Case {
        const char* what;
        const std::vector<Monitor>& monitors;
        PhysicalRect window;
        const char* want;
    } cases[] = {
        {"inside the left", side_by_side, rect(100, 100, 600, 300), "left"},
        {"inside the right", side_by_side, rect(2500, 200, 600, 300), "right"},
        {"across the edge, mostly right", side_by_side, rect(1700, 100, 600, 300), "right"},
        {"across the edge, mostly left", side_by_side, rect(1500, 100, 600, 300), "left"},
        {"evenly across the edge: the first", side_by_side, rect(1620, 100, 600, 300), "left"},
        {"off the screen to the right: the nearest", side_by_side, rect(5000, 100, 600, 300), "right"},
        {"off the screen above and left: the nearest", side_by_side, rect(-900, -900, 600, 300), "left"},
        {"below the top one", stacked, rect(300, 1500, 600, 300), "bottom"},
        {"a window of no size on the lower one", stacked, rect(300, 1500, 0, 0), "bottom"},
    };
    for (const auto& c : cases) {
        auto chosen = monitor_holding(c.monitors, c.window);
        ASSERT_TRUE(chosen.has_value()) << c.what;
        EXPECT_EQ(chosen->name, c.want) << c.what;
    }
}

TEST(MonitorHolding, NoMonitorsGiveNone) { EXPECT_FALSE(monitor_holding({}, rect(0, 0, 600, 300)).has_value()); }

TEST(PositionKeptOnMonitors, MovesAWindowTheMonitorsNoLongerShowWhollyTheLeastWayOntoItsMonitor) {
    const std::vector<Monitor> shrunk = {monitor("only", 0, 0, 1280, 720)};
    const std::vector<Monitor> side_by_side = {monitor("left", 0, 0, 1920, 1080),
                                               monitor("right", 1920, 0, 1920, 1080)};
    const std::vector<Monitor> mirrored = {monitor("a", 0, 0, 1280, 720), monitor("b", 0, 0, 1280, 720)};
    const std::vector<Monitor> uneven = {monitor("wide", 0, 0, 2560, 1440), monitor("small", 2560, 0, 1280, 720)};
    struct Case {
        const char* what;
        const std::vector<Monitor>& monitors;
        PhysicalRect window;
        std::optional<PhysicalPosition> want;
    } cases[] = {
        {"wholly on its monitor: left alone", shrunk, rect(100, 100, 600, 300), std::nullopt},
        {"the screen shrank from 3840 wide", shrunk, rect(1220, 390, 600, 300), PhysicalPosition{680, 390}},
        {"off below and right", shrunk, rect(2000, 900, 600, 300), PhysicalPosition{680, 420}},
        {"off above and left", shrunk, rect(-700, -50, 600, 300), PhysicalPosition{0, 0}},
        {"larger than its monitor: top-left on the monitor's", shrunk, rect(500, 100, 1400, 800),
         PhysicalPosition{0, 0}},
        {"across two monitors that show all of it: left alone", side_by_side, rect(1700, 100, 600, 300), std::nullopt},
        {"mirrored monitors count once", mirrored, rect(1000, 100, 600, 300), PhysicalPosition{680, 100}},
        {"below the small monitor, beside the wide one: onto the small", uneven, rect(3000, 800, 600, 300),
         PhysicalPosition{3000, 420}},
    };
    for (const auto& c : cases) EXPECT_EQ(position_kept_on_monitors(c.monitors, c.window), c.want) << c.what;
    EXPECT_FALSE(position_kept_on_monitors({}, rect(0, 0, 600, 300)).has_value());
}

}  // namespace
