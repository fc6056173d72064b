#include "host/framework_operations.hpp"

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "host/bridge.hpp"

namespace penwick::host {
namespace {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

Result<double> number_field(const Json& object, const char* key, std::string_view command, std::string_view arg) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return fail(invalid_args(arg, command, std::string("missing number field `") + key + "`"));
    double value = it->get<double>();
    if (!std::isfinite(value)) return fail(invalid_args(arg, command, std::string("`") + key + "` is not finite"));
    return value;
}

Result<std::string> string_arg(const Json& args, const char* key, std::string_view command) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return fail(invalid_args(key, command, "expected a string"));
    return it->get<std::string>();
}

Json position_json(PhysicalPosition p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json size_json(PhysicalSize s) { return Json{{"width", s.width}, {"height", s.height}}; }

template <class T>
Result<Json> as_json(Result<T> value) {
    if (!value) return fail(value.error());
    if constexpr (std::is_same_v<T, PhysicalPosition>)
        return position_json(*value);
    else if constexpr (std::is_same_v<T, PhysicalSize>)
        return size_json(*value);
    else if constexpr (std::is_same_v<T, std::optional<Monitor>>)
        return *value ? to_json(**value) : Json(nullptr);
    else if constexpr (std::is_same_v<T, std::vector<Monitor>>) {
        Json list = Json::array();
        for (const auto& monitor : *value) list.push_back(to_json(monitor));
        return list;
    } else
        return Json(*value);
}

Result<Json> done(Result<void> result) {
    if (!result) return fail(result.error());
    return Json(nullptr);
}

// --- the window operations ----------------------------------------------------

// One window operation's call: the full command name (for argument errors) and its arguments.
struct WindowCall {
    std::string_view command;
    const Json& args;
};

using WindowHandler = Result<Json> (*)(Window& window, const WindowCall& call);

template <Result<void> (Window::*request)()>
Result<Json> window_request(Window& window, const WindowCall&) {
    return done((window.*request)());
}

template <auto query>
Result<Json> window_query(Window& window, const WindowCall&) {
    return as_json((window.*query)());
}

template <bool WindowFlags::*flag>
Result<Json> window_flag(Window& window, const WindowCall&) {
    auto flags = window.flags();
    if (!flags) return fail(flags.error());
    return Json((*flags).*flag);
}

// The "value" argument of set_position and set_size: an object whose "type"
// says the unit, beside the numbers.
struct UnitValue {
    const Json& fields;
    bool physical;
};

Result<UnitValue> unit_value(const WindowCall& call) {
    auto value = call.args.find("value");
    if (value == call.args.end() || !value->is_object())
        return fail(invalid_args("value", call.command, "expected an object"));
    auto type_it = value->find("type");
    std::string type = type_it != value->end() && type_it->is_string() ? type_it->get<std::string>() : "";
    if (type != "Physical" && type != "Logical")
        return fail(invalid_args("value", call.command, "`type` must be \"Physical\" or \"Logical\""));
    return UnitValue{*value, type == "Physical"};
}

Result<Json> set_position(Window& window, const WindowCall& call) {
    auto value = unit_value(call);
    if (!value) return fail(value.error());
    auto x = number_field(value->fields, "x", call.command, "value");
    if (!x) return fail(x.error());
    auto y = number_field(value->fields, "y", call.command, "value");
    if (!y) return fail(y.error());
    if (!value->physical) return done(window.set_position(LogicalPosition{*x, *y}));
    return done(window.set_position(
        PhysicalPosition{static_cast<std::int32_t>(std::lround(*x)), static_cast<std::int32_t>(std::lround(*y))}));
}

Result<Json> set_size(Window& window, const WindowCall& call) {
    auto value = unit_value(call);
    if (!value) return fail(value.error());
    auto width = number_field(value->fields, "width", call.command, "value");
    if (!width) return fail(width.error());
    auto height = number_field(value->fields, "height", call.command, "value");
    if (!height) return fail(height.error());
    if (*width < 0 || *height < 0) return fail(invalid_args("value", call.command, "a size cannot be negative"));
    if (!value->physical) return done(window.set_size(LogicalSize{*width, *height}));
    auto scale = window.scale_factor();
    if (!scale) return fail(scale.error());
    return done(window.set_size(LogicalSize{*width / *scale, *height / *scale}));
}

const std::map<std::string_view, WindowHandler, std::less<>>& window_handlers() {
    static const std::map<std::string_view, WindowHandler, std::less<>> handlers = {
        {"show", window_request<&Window::show>},
        {"hide", window_request<&Window::hide>},
        {"close", window_request<&Window::close>},
        {"set_focus", window_request<&Window::set_focus>},
        {"set_position", set_position},
        {"set_size", set_size},
        {"is_visible", window_query<&Window::is_visible>},
        {"is_focused", window_query<&Window::is_focused>},
        {"outer_position", window_query<&Window::outer_position>},
        {"outer_size", window_query<&Window::outer_size>},
        {"inner_position", window_query<&Window::inner_position>},
        {"inner_size", window_query<&Window::inner_size>},
        {"scale_factor", window_query<&Window::scale_factor>},
        {"current_monitor", window_query<&Window::current_monitor>},
        {"primary_monitor", window_query<&Window::primary_monitor>},
        {"available_monitors", window_query<&Window::available_monitors>},
        {"title", window_query<&Window::title>},
        {"theme", window_query<&Window::theme>},
        {"is_fullscreen", window_flag<&WindowFlags::fullscreen>},
        {"is_minimized", window_flag<&WindowFlags::minimized>},
        {"is_maximized", window_flag<&WindowFlags::maximized>},
        {"is_decorated", window_flag<&WindowFlags::decorated>},
        {"is_resizable", window_flag<&WindowFlags::resizable>},
        {"is_maximizable", window_flag<&WindowFlags::maximizable>},
        {"is_minimizable", window_flag<&WindowFlags::minimizable>},
        {"is_closable", window_flag<&WindowFlags::closable>},
        {"is_enabled", window_flag<&WindowFlags::enabled>},
        {"is_always_on_top", window_flag<&WindowFlags::always_on_top>},
    };
    return handlers;
}

// Window operations act on the calling window unless the arguments carry
// "label"; the window is looked up before the operation, so an unknown
// window is the answer even to an operation nothing serves.
Result<Json> window_operation(FrameworkScope& scope, std::string_view op, std::string_view command, const Json& args) {
    // The one window operation that acts on no window.
    if (op == "get_all_windows") return Json(scope.window_labels());

    std::string label = scope.caller_label;
    if (auto it = args.find("label"); it != args.end()) {
        if (!it->is_string()) return fail(invalid_args("label", command, "expected a string"));
        label = it->get<std::string>();
    }
    auto window = scope.app.get_window(label);
    if (!window) return fail("window not found: '" + label + "'");

    const auto& handlers = window_handlers();
    auto handler = handlers.find(op);
    if (handler == handlers.end()) return fail(std::string(command) + " is not supported on this platform");
    return handler->second(*window, WindowCall{command, args});
}

Result<Json> event_operation(FrameworkScope& scope, std::string_view op, std::string_view command, const Json& args) {
    if (op == "listen") {
        auto event = string_arg(args, "event", command);
        if (!event) return fail(event.error());
        // Delivery is the page's own; the id only pairs listen with unlisten.
        return Json(scope.next_listener_id.fetch_add(1) + 1);
    }
    if (op == "unlisten") {
        auto event = string_arg(args, "event", command);
        if (!event) return fail(event.error());
        return Json(nullptr);
    }
    auto event = string_arg(args, "event", command);
    if (!event) return fail(event.error());
    Json payload = args.contains("payload") ? args["payload"] : Json(nullptr);
    if (op == "emit") return done(scope.app.emit_all(*event, payload));
    if (op == "emit_to") {
        auto target = args.find("target");
        std::string label;
        if (target != args.end() && target->is_string())
            label = target->get<std::string>();
        else if (target != args.end() && target->is_object() && target->contains("label") &&
                 (*target)["label"].is_string())
            label = (*target)["label"].get<std::string>();
        else
            return fail(invalid_args("target", command, "expected a window label"));
        auto window = scope.app.get_window(label);
        if (!window) return fail("window not found: '" + label + "'");
        return done(window->emit(*event, payload));
    }
    return fail(std::string(command) + " is not supported on this platform");
}

Result<Json> app_operation(FrameworkScope& scope, std::string_view op, std::string_view command) {
    if (op == "version") return Json(scope.package.version);
    if (op == "name") return Json(scope.package.product_name);
    if (op == "identifier") return Json(scope.package.identifier);
    if (op == "framework_version") return Json(scope.package.version);
    return fail(std::string(command) + " is not supported on this platform");
}

}  // namespace

Json to_json(const Monitor& monitor) {
    return Json{{"name", monitor.name ? Json(*monitor.name) : Json(nullptr)},
                {"position", position_json(monitor.position)},
                {"size", size_json(monitor.size)},
                {"scaleFactor", monitor.scale_factor}};
}

Result<Json> run_framework_operation(FrameworkScope& scope, std::string_view command, const Json& args) {
    constexpr std::string_view prefix = "plugin:";
    if (!command.starts_with(prefix)) return fail(command_not_found(command));
    auto rest = command.substr(prefix.size());
    auto bar = rest.find('|');
    if (bar == std::string_view::npos) return fail(command_not_found(command));
    auto facility = rest.substr(0, bar);
    auto op = rest.substr(bar + 1);
    if (facility == "window") return window_operation(scope, op, command, args);
    if (facility == "event") return event_operation(scope, op, command, args);
    if (facility == "app") return app_operation(scope, op, command);
    if (facility == "process" && op == "exit") {
        int code = 0;
        if (auto it = args.find("code"); it != args.end()) {
            if (!it->is_number_integer()) return fail(invalid_args("code", command, "expected an integer"));
            code = it->get<int>();
        }
        scope.app.exit(code);
        return Json(nullptr);
    }
    return fail(std::string(command) + " is not supported on this platform");
}

}  // namespace penwick::host
