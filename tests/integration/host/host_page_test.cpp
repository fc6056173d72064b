// The host with a real WebKitGTK page under the virtual display: the page's
// script (page/assets/driver-T1.js) calls commands and framework operations,
// listens to an event, fetches assets, and reports what it saw.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/fatal.hpp"
#include "config/app_context.hpp"
#include "host/run_host.hpp"
#include "support/run_command.hpp"

namespace penwick::config {
AssetTable host_test_page();
}

namespace {

using namespace penwick;
using namespace std::chrono_literals;

// Ends the loop with a failure code if the test does not finish in time.
class Watchdog {
public:
    Watchdog(host::App& app, std::chrono::seconds limit)
        : thread_([this, &app, limit] {
              std::unique_lock lock(mutex_);
              if (!cv_.wait_for(lock, limit, [this] { return done_; })) app.exit(3);
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The X window id of the top-level window with this title and size.
std::string x_window(const std::string& title, const std::string& size) {
    std::istringstream tree(run_command("xwininfo -root -tree"));
    for (std::string line; std::getline(tree, line);)
        if (line.find("\"" + title + "\": (") != std::string::npos && line.find(size + "+") != std::string::npos) {
            std::istringstream words(line);
            std::string id;
            words >> id;
            return id;
        }
    return "";
}

host::WindowConfig page_window(std::string label, std::string url) {
    host::WindowConfig window;
    window.label = std::move(label);
    window.title = "Host test " + window.label;
    window.url = std::move(url);
    window.width = 400;
    window.height = 300;
    window.visible = false;
    return window;
}

TEST(HostPage, CommandsEventsPermissionsAndAssetsRoundTrip) {
    std::mutex mutex;
    std::map<std::string, Json> reports;
    std::vector<std::thread> workers;
    std::optional<Watchdog> watchdog;
    Json loop_thread_queries;

    host::HostConfig config;
    config.context = config::generated_context(config::host_test_page());
    config.invoke = [&](host::App& app, host::Invocation call) -> bool {
        EXPECT_TRUE(app.on_loop_thread());
        if (call.command == "echo") {
            call.responder->respond(OrderedJson(call.args["value"]));
        } else if (call.command == "failing") {
            call.responder->respond(fail("auth-required"));
        } else if (call.command == "dropped") {
            // Taken and never answered: the host answers for it.
        } else if (call.command == "slow") {
            workers.emplace_back([responder = call.responder] {
                std::this_thread::sleep_for(2s);
                responder->respond(OrderedJson("late"));
                responder->respond(OrderedJson("ignored"));
            });
        } else if (call.command == "emit_test_event") {
            call.responder->respond(nullptr);
            OrderedJson payload = call.args["payload"];
            // Emitted from another thread, to every window's page.
            workers.emplace_back([&app, payload] { (void)app.emit_all("test-event", payload); });
        } else if (call.command == "report") {
            call.responder->respond(nullptr);
            std::lock_guard lock(mutex);
            reports[call.window_label] = call.args;
            if (reports.size() == 3) app.exit(0);
        } else {
            return false;
        }
        return true;
    };
    config.setup = [&](host::App& app) -> Result<void> {
        // Queries on the loop thread itself answer at once.
        auto panel = app.get_window("main");
        if (!panel) return fail("no panel");
        auto size = panel->outer_size();
        auto visible = panel->is_visible();
        loop_thread_queries = {{"width", size ? size->width : 0}, {"visible", visible ? *visible : true}};
        for (auto window : {page_window("settings", "/"), page_window("other", "index.html")}) {
            if (auto created = app.create_window(window); !created) return fail(created.error());
        }
        watchdog.emplace(app, 60s);
        return {};
    };

    int code = host::run_host(std::move(config));
    watchdog.reset();
    for (auto& worker : workers) worker.join();
    ASSERT_EQ(code, 0) << "the pages did not all report in time";

    EXPECT_EQ(loop_thread_queries, Json({{"width", 600}, {"visible", false}}));

    const std::string noise = file_text(std::string(PENWICK_TEST_PAGE) + "/assets/noise-T1.bin");
    std::uint64_t noise_sum = 0;
    for (unsigned char byte : noise) noise_sum = (noise_sum * 31 + byte) % 1000000007;
    const Json noise_report = {{"size", noise.size()}, {"sum", noise_sum}};
    for (const char* label : {"main", "settings", "other"}) {
        SCOPED_TRACE(label);
        const Json& r = reports[label];
        ASSERT_FALSE(r.contains("crash")) << r.dump();
        EXPECT_EQ(r["label"], label);
        EXPECT_EQ(r["echo"], Json({{"ok", true}, {"value", {{"b", 1}, {"a", {1, "x"}}}}}));
        EXPECT_EQ(r["failing"], Json({{"ok", false}, {"error", "auth-required"}}));
        EXPECT_EQ(r["unknown"], Json({{"ok", false}, {"error", "Command no_such_command not found"}}));
        EXPECT_EQ(r["dropped"], Json({{"ok", false}, {"error", "Command dropped ended without an answer"}}));
        EXPECT_EQ(r["deep"],
                  Json({{"ok", false}, {"error", "invalid args for command `echo`: values nest deeper than 512 levels"}}));
        EXPECT_EQ(r["broken"], Json({{"ok", false}, {"error", "invalid message: not a JSON object"}}));
        EXPECT_EQ(r["object"], Json({{"ok", false}, {"error", "invalid message: not a JSON text"}}));
        EXPECT_EQ(r["order"].back(), "slow") << r["order"].dump();
        EXPECT_EQ(r["order"].size(), 3u);

        EXPECT_EQ(r["sameDocument"], true);
        EXPECT_EQ(r["css"]["status"], 200);
        EXPECT_EQ(r["css"]["type"], "text/css");
        EXPECT_EQ(r["css"]["text"], file_text(std::string(PENWICK_TEST_PAGE) + "/assets/style-T1.css"));
        EXPECT_EQ(r["script"], Json({{"status", 200}, {"type", "text/javascript"}}));
        EXPECT_EQ(r["font"], Json({{"status", 200}, {"type", "font/woff2"}, {"size", 2048}}));
        EXPECT_EQ(r["noise"], noise_report);
        EXPECT_EQ(r["missing"], Json({{"status", 404}, {"size", 0}}));
        EXPECT_EQ(r["styled"], "7px");
    }
    EXPECT_EQ(reports["main"]["title"], Json({{"ok", true}, {"value", "Penwick"}}));
    EXPECT_EQ(reports["main"]["decorated"], Json({{"ok", true}, {"value", false}}));
    EXPECT_EQ(reports["settings"]["decorated"], Json({{"ok", true}, {"value", true}}));
    for (const char* label : {"main", "settings", "other"}) EXPECT_EQ(reports[label]["stayed"], reports[label]["uri"]);
    EXPECT_EQ(reports["settings"]["uri"], "penwick://localhost/");
    EXPECT_EQ(reports["main"]["uri"], "penwick://localhost/index.html");

    // Framework operations: granted to "main" and "settings", refused elsewhere.
    for (const char* label : {"main", "settings"}) {
        SCOPED_TRACE(label);
        const Json& r = reports[label];
        EXPECT_EQ(r["outerSize"]["ok"], true) << r["outerSize"].dump();
        EXPECT_EQ(r["scale"], Json({{"ok", true}, {"value", 1}}));
        EXPECT_EQ(r["version"], Json({{"ok", true}, {"value", "0.4.4"}}));
        EXPECT_EQ(r["minimize"],
                  Json({{"ok", false},
                        {"error", std::string("plugin:window|minimize not allowed for window '") + label + "'"}}));
        EXPECT_EQ(r["listen"]["ok"], true);
        EXPECT_EQ(r["event"], Json({{"n", 42}, {"label", label}}));
    }
    EXPECT_EQ(reports["main"]["outerSize"]["value"], Json({{"width", 600}, {"height", 300}}));
    EXPECT_EQ(reports["other"]["outerSize"],
              Json({{"ok", false}, {"error", "plugin:window|outer_size not allowed for window 'other'"}}));
    EXPECT_EQ(reports["other"]["listen"],
              Json({{"ok", false}, {"error", "plugin:event|listen not allowed for window 'other'"}}));
}

TEST(HostPage, PanelIsHiddenFramelessOnTopAndReportsFocus) {
    std::mutex mutex;
    std::vector<std::string> seen;  // window events and page focus events, in order
    Json checks;
    std::thread driver;

    host::HostConfig config;
    config.context = config::generated_context(config::host_test_page());
    config.invoke = [&](host::App&, host::Invocation call) -> bool {
        if (call.command == "saw") {
            std::lock_guard lock(mutex);
            seen.push_back("page " + call.args["event"].get<std::string>());
            call.responder->respond(nullptr);
            return true;
        }
        if (call.command == "report" || call.command.starts_with("emit") || call.command == "echo" ||
            call.command == "slow" || call.command == "failing" || call.command == "dropped") {
            call.responder->respond(nullptr);
            return true;
        }
        return false;
    };
    config.on_window_event = [&](host::App& app, const host::WindowEvent& event) {
        EXPECT_TRUE(app.on_loop_thread());
        static const char* names[] = {"focused", "unfocused", "close-requested", "destroyed"};
        std::lock_guard lock(mutex);
        seen.push_back(event.label + " " + names[static_cast<int>(event.kind)]);
    };
    config.setup = [&](host::App& app) -> Result<void> {
        driver = std::thread([&app, &checks, &seen, &mutex] {
            auto wait_for = [&](const std::string& what) {
                for (int i = 0; i < 100; ++i) {
                    {
                        std::lock_guard lock(mutex);
                        if (std::find(seen.begin(), seen.end(), what) != seen.end()) return true;
                    }
                    std::this_thread::sleep_for(50ms);
                }
                return false;
            };
            auto panel = app.get_window("main");
            std::string id;
            for (int i = 0; i < 100 && id.empty(); ++i, std::this_thread::sleep_for(50ms))
                id = x_window("Penwick", "600x300");
            checks["found"] = !id.empty();
            checks["hidden_map_state"] = run_command("xwininfo -id " + id);
            checks["motif"] = run_command("xprop -id " + id + " _MOTIF_WM_HINTS");
            checks["depth"] = run_command("xwininfo -id " + id + " | grep Depth");

            (void)panel->show();
            (void)panel->set_focus();
            checks["focus_event"] = wait_for("main focused") && wait_for("page host://focus");
            checks["visible"] = panel->is_visible().value_or(false);
            checks["focused"] = panel->is_focused().value_or(false);
            checks["state"] = run_command("xprop -id " + id + " _NET_WM_STATE");

            // The window manager applies moves and resizes in its own time.
            auto settle = [](auto read, const Json& want) {
                Json got;
                for (int i = 0; i < 100 && got != want; ++i, std::this_thread::sleep_for(50ms)) got = read();
                return got;
            };
            (void)panel->set_position(host::PhysicalPosition{300, 200});
            checks["position"] = settle(
                [&] {
                    auto p = panel->outer_position();
                    return p ? Json{{"x", p->x}, {"y", p->y}} : Json(p.error());
                },
                Json{{"x", 300}, {"y", 200}});
            (void)panel->set_size(host::LogicalSize{500, 250});
            checks["size"] = settle(
                [&] {
                    auto s = panel->outer_size();
                    return s ? Json{{"width", s->width}, {"height", s->height}} : Json(s.error());
                },
                Json{{"width", 500}, {"height", 250}});
            checks["hints"] = run_command("xprop -id " + id + " WM_NORMAL_HINTS");
            auto monitor = panel->current_monitor();
            checks["monitor"] = monitor && *monitor ? Json{{"width", (*monitor)->size.width}} : Json(nullptr);

            (void)panel->hide();
            checks["blur_event"] = wait_for("main unfocused") && wait_for("page host://blur");
            checks["hidden_again"] = !panel->is_visible().value_or(true);

            // A close request (Alt+F4) only hides the panel: nothing could build it again.
            (void)panel->show();
            (void)panel->close();
            checks["panel_close_requested"] = wait_for("main close-requested");
            checks["panel_kept"] =
                app.get_window("main") != nullptr && !panel->is_visible().value_or(true) && panel->show().has_value();
            (void)panel->hide();

            auto settings = app.create_window(page_window("settings", "/"));
            if (settings) {
                (void)(*settings)->close();
                checks["closed"] = wait_for("settings destroyed");
                checks["gone"] = app.get_window("settings") == nullptr && !(*settings)->show();
            }
            app.exit(7);
        });
        return {};
    };

    int code = host::run_host(std::move(config));
    driver.join();
    EXPECT_EQ(code, 7);
    ASSERT_EQ(checks["found"], true) << "no 600x300 window titled Penwick";
    EXPECT_NE(checks["hidden_map_state"].get<std::string>().find("IsUnMapped"), std::string::npos);
    EXPECT_NE(checks["motif"].get<std::string>().find("= 0x2, 0x0, 0x0"), std::string::npos) << checks["motif"];
    EXPECT_NE(checks["depth"].get<std::string>().find("32"), std::string::npos) << "no RGBA visual";
    EXPECT_EQ(checks["focus_event"], true) << checks.dump() << "\n" << ::testing::PrintToString(seen);
    EXPECT_EQ(checks["visible"], true);
    EXPECT_EQ(checks["focused"], true);
    const auto state = checks["state"].get<std::string>();
    EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
    EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state;
    EXPECT_EQ(checks["position"], Json({{"x", 300}, {"y", 200}}));
    EXPECT_EQ(checks["size"], Json({{"width", 500}, {"height", 250}}));
    // Still not resizable by the user at its new size.
    EXPECT_NE(checks["hints"].get<std::string>().find("maximum size: 500 by 250"), std::string::npos)
        << checks["hints"];
    EXPECT_EQ(checks["monitor"], Json({{"width", 1920}}));
    EXPECT_EQ(checks["blur_event"], true);
    EXPECT_EQ(checks["hidden_again"], true);
    EXPECT_EQ(checks["panel_close_requested"], true);
    EXPECT_EQ(checks["panel_kept"], true);
    EXPECT_EQ(checks["closed"], true);
    EXPECT_EQ(checks["gone"], true);
    std::lock_guard lock(mutex);
    auto requested = std::find(seen.begin(), seen.end(), "settings close-requested");
    auto destroyed = std::find(seen.begin(), seen.end(), "settings destroyed");
    EXPECT_TRUE(requested < destroyed && destroyed != seen.end());
}

TEST(HostPage, SetupErrorIsFatal) {
    host::HostConfig config;
    config.context = config::generated_context(config::host_test_page());
    config.setup = [](host::App&) -> Result<void> { return fail("Failed to build the tray"); };
    try {
        host::run_host(std::move(config));
        FAIL() << "run_host returned";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.message(), "Failed to build the tray");
    }
}

}  // namespace
