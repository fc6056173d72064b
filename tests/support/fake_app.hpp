#pragma once
// A scripted stand-in for the host, for tests that run without a display.
// Windows answer queries from their public fields; every request and emitted
// event is recorded in order.
#include <map>
#include <mutex>

#include "host/app.hpp"

namespace penwick::host {

struct EmittedEvent {
    std::string target;  // a window label, or "*" for all windows
    std::string event;
    OrderedJson payload;
};

class FakeWindow : public Window {
public:
    explicit FakeWindow(std::string label) : label_(std::move(label)) {}

    // Scripted state; a set `*_error` makes that query or request fail with the text.
    std::mutex mutex;
    bool visible = false;
    bool focused = false;
    bool closed = false;
    PhysicalPosition position;
    PhysicalSize size{600, 300};
    double scale = 1.0;
    std::optional<Monitor> current;
    std::optional<Monitor> primary;
    std::vector<Monitor> monitors;        // available_monitors()
    PhysicalPosition content_position;    // inner_position()
    PhysicalSize content_size{600, 300};  // inner_size()
    std::string title_text;
    std::string theme_name = "light";
    WindowFlags window_flags;
    std::optional<std::string> current_monitor_error;
    std::optional<std::string> primary_monitor_error;
    std::optional<std::string> outer_size_error;
    std::optional<std::string> request_error;
    std::vector<std::string>
        requests;  // "show", "hide", "set_focus", "present 1234", "center", "set_position 660,390", ...
    std::vector<EmittedEvent>* sink = nullptr;

    const std::string& label() const override { return label_; }

    Result<void> show() override {
        return request("show", [&] { visible = true; });
    }
    Result<void> hide() override {
        return request("hide", [&] {
            visible = false;
            focused = false;
        });
    }
    Result<void> set_focus() override {
        return request("set_focus", [&] { focused = true; });
    }
    Result<void> present(InputTime time) override {
        return request("present " + std::to_string(time), [&] {
            visible = true;
            focused = true;
        });
    }
    Result<void> center() override {
        return request("center", [] {});
    }
    Result<void> set_position(PhysicalPosition p) override {
        return request("set_position " + std::to_string(p.x) + "," + std::to_string(p.y), [&] { position = p; });
    }
    Result<void> set_position(LogicalPosition p) override {
        return request("set_logical_position " + std::to_string(p.x) + "," + std::to_string(p.y), [] {});
    }
    Result<void> set_size(LogicalSize s) override {
        return request("set_size " + std::to_string(s.width) + "x" + std::to_string(s.height), [] {});
    }
    Result<void> close() override {
        return request("close", [&] {
            closed = true;
            visible = false;
        });
    }

    Result<bool> is_visible() override {
        std::lock_guard l(mutex);
        return visible;
    }
    Result<bool> is_focused() override {
        std::lock_guard l(mutex);
        return focused;
    }
    Result<PhysicalPosition> outer_position() override {
        std::lock_guard l(mutex);
        return position;
    }
    Result<PhysicalSize> outer_size() override {
        std::lock_guard l(mutex);
        if (outer_size_error) return fail(*outer_size_error);
        return size;
    }
    Result<double> scale_factor() override {
        std::lock_guard l(mutex);
        return scale;
    }
    Result<std::optional<Monitor>> current_monitor() override {
        std::lock_guard l(mutex);
        requests.push_back("current_monitor");
        if (current_monitor_error) return fail(*current_monitor_error);
        return current;
    }
    Result<std::optional<Monitor>> primary_monitor() override {
        std::lock_guard l(mutex);
        requests.push_back("primary_monitor");
        if (primary_monitor_error) return fail(*primary_monitor_error);
        return primary;
    }
    Result<std::vector<Monitor>> available_monitors() override {
        std::lock_guard l(mutex);
        return monitors;
    }
    Result<PhysicalPosition> inner_position() override {
        std::lock_guard l(mutex);
        return content_position;
    }
    Result<PhysicalSize> inner_size() override {
        std::lock_guard l(mutex);
        return content_size;
    }
    Result<std::string> title() override {
        std::lock_guard l(mutex);
        return title_text;
    }
    Result<std::string> theme() override {
        std::lock_guard l(mutex);
        return theme_name;
    }
    Result<WindowFlags> flags() override {
        std::lock_guard l(mutex);
        return window_flags;
    }
    Result<void> emit(std::string_view event, const OrderedJson& payload) override {
        std::lock_guard l(mutex);
        if (sink) sink->push_back({label_, std::string(event), payload});
        return {};
    }

private:
    template <class F>
    Result<void> request(std::string what, F&& apply) {
        std::lock_guard l(mutex);
        requests.push_back(std::move(what));
        if (request_error) return fail(*request_error);
        apply();
        return {};
    }
    std::string label_;
};

class FakeMenuItem : public MenuItemHandle {
public:
    explicit FakeMenuItem(std::string id) : id_(std::move(id)) {}
    const std::string& id() const override { return id_; }
    Result<void> set_text(std::string_view next) override {
        text = next;
        return {};
    }
    std::string text;

private:
    std::string id_;
};

class FakeApp : public App {
public:
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows;
    std::vector<EmittedEvent> events;
    std::optional<std::string> emit_error;
    // The events emit_all refused while emit_error was set, in order.
    std::vector<EmittedEvent> refused;
    std::vector<WindowConfig> created;
    std::optional<TrayConfig> tray;
    std::optional<int> exit_code;

    std::shared_ptr<FakeWindow> add_window(const std::string& label) {
        std::lock_guard l(mutex);
        auto window = std::make_shared<FakeWindow>(label);
        window->sink = &events;
        windows[label] = window;
        return window;
    }

    std::shared_ptr<Window> get_window(std::string_view label) override {
        std::lock_guard l(mutex);
        auto it = windows.find(label);
        if (it == windows.end() || it->second->closed) return nullptr;
        return it->second;
    }
    Result<std::shared_ptr<Window>> create_window(const WindowConfig& config) override {
        {
            std::lock_guard l(mutex);
            created.push_back(config);
        }
        auto window = add_window(config.label);
        window->visible = config.visible;
        window->focused = config.visible && config.focus;
        return window;
    }
    Result<void> emit_all(std::string_view event, const OrderedJson& payload) override {
        std::lock_guard l(mutex);
        if (emit_error) {
            refused.push_back({"*", std::string(event), payload});
            return fail(*emit_error);
        }
        events.push_back({"*", std::string(event), payload});
        return {};
    }
    Result<std::vector<std::shared_ptr<MenuItemHandle>>> create_tray(TrayConfig config) override {
        std::lock_guard l(mutex);
        std::vector<std::shared_ptr<MenuItemHandle>> items;
        for (auto& entry : config.menu)
            if (!entry.separator) items.push_back(std::make_shared<FakeMenuItem>(entry.id));
        tray = std::move(config);
        return items;
    }
    // Posted work runs at once on the calling thread.
    void post(std::function<void()> work) override { work(); }
    bool on_loop_thread() const override { return true; }
    void exit(int code) override {
        std::lock_guard l(mutex);
        exit_code = code;
    }

    std::vector<EmittedEvent> emitted() {
        std::lock_guard l(mutex);
        return events;
    }
};

}  // namespace penwick::host
