#include "shell/dispatcher.hpp"

#include "auth/auth_state.hpp"
#include "auth/commands.hpp"
#include "capture/commands.hpp"
#include "capture/state.hpp"
#include "llm/commands.hpp"
#include "llm/state.hpp"
#include "runtime/runtime.hpp"
#include "settings/commands.hpp"
#include "settings/settings.hpp"
#include "settings/state.hpp"
#include "shell/forced_fault.hpp"
#include "shell/plugins.hpp"
#include "shell/state.hpp"
#include "shell/window_commands.hpp"
#include "update/commands.hpp"

namespace penwick::shell {

std::vector<CommandRow> command_table() {
    using auth::AuthState;
    using capture::PendingHotkeyContext;
    using capture::PendingReplacement;
    using llm::LlmClient;
    using llm::StreamCancelFlag;
    using settings::CurrentShortcut;

    std::vector<CommandRow> rows;
    // Settings.
    rows.push_back(command("get_settings", [](CommandContext& c) { return settings::get_settings(c.plugins.stores); }));
    rows.push_back(command(
        "update_settings",
        [](CommandContext& c, CurrentShortcut& current, OpenMenuItem&, const std::string& key, const Json& value) {
            return settings::update_settings(c.app, c.plugins.stores, *c.plugins.hotkeys, current, key, value);
        },
        state<CurrentShortcut>("currentShortcut"), state<OpenMenuItem>("openMenuItem"), arg<std::string>("key"),
        arg<Json>("value")));
    rows.push_back(command("get_hotkey_route",
                           [](CommandContext& c) { return settings::get_hotkey_route(*c.plugins.hotkeys); }));
    // Windows.
    rows.push_back(command("open_settings", [](CommandContext& c) { return open_settings(c.app); }));
    rows.push_back(command(
        "set_keep_window",
        [](CommandContext&, KeepWindow& keep_state, bool keep) { return set_keep_window(keep_state, keep); },
        state<KeepWindow>("keepState"), arg<bool>("keep")));
    rows.push_back(command("hide_app", [](CommandContext&) { return hide_app(); }));
    // Updates.
    rows.push_back(command("check_for_updates", [](CommandContext& c) {
        return update::check_for_updates(settings::load_settings(c.plugins.stores).api_host, c.plugins.updater);
    }));
    // Capture and replacement.
    rows.push_back(command("get_selected_text", [](CommandContext&) { return capture::get_selected_text(); }));
    rows.push_back(
        command("get_selected_text_context", [](CommandContext&) { return capture::get_selected_text_context(); }));
    rows.push_back(command(
        "consume_pending_context",
        [](CommandContext&, PendingHotkeyContext& pending) { return capture::consume_pending_context(pending); },
        state<PendingHotkeyContext>("pending")));
    rows.push_back(command(
        "replace_in_source",
        [](CommandContext& c, PendingReplacement& pending, const std::string& text) {
            return capture::replace_in_source(pending, c.state, text);
        },
        state<PendingReplacement>("pendingReplacement"), arg<std::string>("text")));
    rows.push_back(command("get_cursor_position", [](CommandContext&) { return capture::get_cursor_position(); }));
    rows.push_back(command("check_accessibility_permission",
                           [](CommandContext&) { return capture::check_accessibility_permission(); }));
    rows.push_back(command("request_accessibility_permission",
                           [](CommandContext&) { return capture::request_accessibility_permission(); }));
    // Account.
    rows.push_back(command(
        "login", [](CommandContext& c, AuthState& auth) { return auth::login(c.app, auth); },
        state<AuthState>("auth")));
    rows.push_back(command(
        "logout", [](CommandContext&, AuthState& auth) { return auth::logout(auth); }, state<AuthState>("auth")));
    rows.push_back(command(
        "refresh_token", [](CommandContext&, AuthState& auth) { return auth::refresh_token(auth); },
        state<AuthState>("auth")));
    rows.push_back(command(
        "get_auth_status", [](CommandContext&, AuthState& auth) { return auth::get_auth_status(auth); },
        state<AuthState>("auth")));
    // AI actions.
    rows.push_back(command(
        "get_actions",
        [](CommandContext& c, AuthState& auth) { return llm::get_actions(c.app, auth, c.plugins.stores); },
        state<AuthState>("auth")));
    rows.push_back(command(
        "stream_llm_action",
        [](CommandContext& c, std::shared_ptr<StreamCancelFlag> cancel_flag, std::shared_ptr<LlmClient> llm,
           AuthState& auth, const std::string& text, const std::string& action, const std::string& request_id,
           const std::optional<Json>& /*options: accepted, not used*/) {
            return llm::stream_llm_action(c.app, std::move(cancel_flag), std::move(llm), auth, c.plugins.stores, text,
                                          action, request_id);
        },
        shared_state<StreamCancelFlag>("cancelFlag"), shared_state<LlmClient>("llm"), state<AuthState>("auth"),
        arg<std::string>("text"), arg<std::string>("action"), arg<std::string>("requestId"), optional_arg("options")));
    rows.push_back(command(
        "cancel_llm_stream",
        [](CommandContext&, StreamCancelFlag& cancel_flag, const std::string& request_id) {
            return llm::cancel_llm_stream(cancel_flag, request_id);
        },
        state<StreamCancelFlag>("cancelFlag"), arg<std::string>("requestId")));
    rows.push_back(command(
        "get_feature_flags",
        [](CommandContext& c, AuthState& auth) { return llm::get_feature_flags(c.app, auth, c.plugins.stores); },
        state<AuthState>("auth")));
    rows.push_back(command(
        "track_analytics_event",
        [](CommandContext& c, AuthState& auth, const std::string& event, const std::optional<Json>& data) {
            return llm::track_analytics_event(auth, c.plugins.stores, event, data);
        },
        state<AuthState>("auth"), arg<std::string>("event"), optional_arg("data")));
    return rows;
}

Dispatcher::Dispatcher(std::vector<CommandRow> table, std::shared_ptr<const runtime::StateRegistry> state,
                       std::shared_ptr<Plugins> plugins)
    : state_(std::move(state)), plugins_(std::move(plugins)) {
    auto commands = std::make_shared<std::unordered_map<std::string, CommandRow>>();
    for (auto& row : table) {
        std::string name = row.name;
        commands->emplace(std::move(name), std::move(row));
    }
    commands_ = std::move(commands);
}

bool Dispatcher::invoke_handler(host::App& app, host::Invocation call) const {
    force_fault_if_asked(app);
    auto found = commands_->find(call.command);
    if (found == commands_->end()) return false;

    runtime::Runtime::global().spawn([commands = commands_, row = &found->second, state = state_, plugins = plugins_,
                                      app = &app, call = std::move(call)] {
        CommandContext context{*app, *state, *plugins, call.window_label};
        const auto& responder = call.responder;
        Result<OrderedJson> answer;
        try {
            answer = row->run(context, call.args);
        } catch (...) {
            // The page still gets its one answer; the task's fatal error
            // goes on to the crash hook.
            if (responder) responder->respond(fail("command `" + call.command + "` ended with a fatal error"));
            throw;
        }
        if (responder) responder->respond(std::move(answer));
    });
    return true;
}

host::InvokeHook Dispatcher::hook() const {
    return [self = *this](host::App& app, host::Invocation call) { return self.invoke_handler(app, std::move(call)); };
}

}  // namespace penwick::shell
