// A page's call, from the message its window received to the answer: the
// framework operations ("plugin:...") after the permission check, every
// other command to the invoke hook.
#include <memory>
#include <string>

#include "config/permissions.hpp"
#include "host/bridge.hpp"
#include "host/framework_operations.hpp"
#include "host/gtk_app.hpp"
#include "host/gtk_app_window.hpp"
#include "platform/fatal_signals.hpp"

namespace penwick::host {

void GtkAppWindow::on_message(const std::string& text) { handle_message(parse_page_message(text)); }

void GtkAppWindow::on_posted_value(const std::string& value_json) { handle_message(refuse_posted_value(value_json)); }

void GtkAppWindow::handle_message(ParsedMessage parsed) {
    // The web engine is up: its fatal-signal handlers, set up lazily, are in
    // place by the first message, behind ours again from here.
    platform::reclaim_fatal_signals();
    if (!parsed.call) {
        if (parsed.id)
            run_script(answer_script(*parsed.id, fail(parsed.error)));
        else
            log_warning("window '" + config_.label + "': " + parsed.error);
        return;
    }
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    host_->dispatch_call(shared_from_this(), uri, std::move(*parsed.call));
}

void GtkApp::dispatch_call(const std::shared_ptr<GtkAppWindow>& window, const char* page_uri, PageCall call) {
    std::weak_ptr<GtkAppWindow> weak = window;
    std::weak_ptr<GtkApp> weak_host = shared_from_this();
    auto send = [weak, weak_host, id = call.id](Result<OrderedJson> answer) {
        auto host = weak_host.lock();
        if (!host) return;
        auto deliver = [weak, script = answer_script(id, answer)] {
            if (auto target = weak.lock(); target && !target->destroyed()) target->run_script(script);
        };
        if (host->on_loop_thread())
            deliver();
        else
            host->queue().push(std::move(deliver));
    };

    if (call.cmd.starts_with("plugin:")) {
        std::string refusal = config_.context.permissions
                                  ? config::check_permission(*config_.context.permissions, window->label(),
                                                             page_uri ? page_uri : "", call.cmd)
                                  : call.cmd + " not allowed for window '" + window->label() + "'";
        if (!refusal.empty()) {
            send(fail(refusal));
            return;
        }
        FrameworkScope scope{*this, window->label(), config_.context.package, [this] { return window_labels(); },
                             next_listener_id_};
        Result<OrderedJson> answer = fail("");
        guarded([&] {
            auto result = run_framework_operation(scope, call.cmd, call.args);
            answer = result ? Result<OrderedJson>(OrderedJson(*result)) : fail(result.error());
        });
        send(std::move(answer));
        return;
    }

    auto responder = std::make_shared<OnceResponder>(call.cmd, send);
    bool taken = false;
    if (config_.invoke) {
        guarded([&] { taken = config_.invoke(*this, Invocation{call.cmd, call.args, window->label(), responder}); });
    }
    if (!taken) responder->respond(fail(command_not_found(call.cmd)));
}

}  // namespace penwick::host
