#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "auth/auth_state.hpp"
#include "capture/state.hpp"
#include "llm/state.hpp"
#include "shell/dispatcher.hpp"
#include "shell/state.hpp"
#include "shell/state_registration.hpp"
#include "support/fake_app.hpp"
#include "test_support.hpp"

namespace penwick::shell {
namespace {

using testing::RecordingResponder;

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_managed_state(*state);
        state->emplace<OpenMenuItem>();
        // The update check must find nothing to install: its service is a closed port.
        std::ofstream(dir.path() / "settings.json")
            << R"({"settings":{"api_host":"https://127.0.0.1:9","appearance":"system","global_shortcut":"CommandOrControl+Shift+E"}})";
    }

    // Calls `command` through the full table and waits for its answer.
    Result<OrderedJson> call(const std::string& command, Json args, const std::string& window = "main") {
        Dispatcher dispatcher(command_table(), state, plugins);
        auto responder = std::make_shared<RecordingResponder>();
        EXPECT_TRUE(dispatcher.invoke_handler(app, testing::invocation(command, std::move(args), responder, window)));
        auto answer = responder->wait();
        if (!answer) return fail("no answer");
        return *answer;
    }

    testing::TempDir dir;
    host::FakeApp app;
    std::shared_ptr<runtime::StateRegistry> state = std::make_shared<runtime::StateRegistry>();
    std::shared_ptr<Plugins> plugins = testing::fake_plugins(dir.path());
};

TEST_F(DispatcherTest, SetKeepWindowStoresTheFlag) {
    auto& keep = state->get<KeepWindow>();
    EXPECT_EQ(call("set_keep_window", {{"keep", true}}), OrderedJson(nullptr));
    EXPECT_TRUE(keep.value.load());
    EXPECT_EQ(call("set_keep_window", {{"keep", false}}), OrderedJson(nullptr));
    EXPECT_FALSE(keep.value.load());
}

TEST_F(DispatcherTest, ArgumentsThatCannotBeReadLeaveTheStateAlone) {
    auto& keep = state->get<KeepWindow>();
    keep.value = true;
    struct Case {
        Json args;
        std::string error;
    };
    const std::string prefix = "invalid args `keep` for command `set_keep_window`: ";
    const Case cases[] = {
        {Json::object(), prefix + "command set_keep_window missing required key keep"},
        {{{"keep", "yes"}}, prefix + "invalid type: string \"yes\", expected a boolean"},
        {{{"keep", 1}}, prefix + "invalid type: integer `1`, expected a boolean"},
        {{{"keep", nullptr}}, prefix + "invalid type: null, expected a boolean"},
        {{{"Keep", true}}, prefix + "command set_keep_window missing required key keep"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call("set_keep_window", c.args), std::unexpected(c.error)) << c.args.dump();
        EXPECT_TRUE(keep.value.load()) << c.args.dump();
    }
}

TEST_F(DispatcherTest, StringArgumentsRefuseOtherJsonTypes) {
    const std::string prefix = "invalid args `text` for command `replace_in_source`: invalid type: ";
    const std::pair<Json, std::string> cases[] = {
        {5, "integer `5`, expected a string"},
        {-2.5, "floating point `-2.5`, expected a string"},
        {true, "boolean `true`, expected a string"},
        {Json::array({1}), "sequence, expected a string"},
        {Json::object({{"a", 1}}), "map, expected a string"},
    };
    for (const auto& [value, reason] : cases)
        EXPECT_EQ(call("replace_in_source", {{"text", value}}), std::unexpected(prefix + reason)) << value.dump();
}

TEST_F(DispatcherTest, ArgumentsAreReadInTheDeclaredOrder) {
    // All three strings are missing: the first in order is named.
    EXPECT_EQ(call("stream_llm_action", Json::object()),
              std::unexpected(std::string("invalid args `text` for command `stream_llm_action`: command "
                                          "stream_llm_action missing required key text")));
    EXPECT_EQ(call("stream_llm_action", {{"text", "t"}, {"requestId", "r"}}),
              std::unexpected(std::string("invalid args `action` for command `stream_llm_action`: command "
                                          "stream_llm_action missing required key action")));

    // Managed values come first for this command: with none registered, the
    // first state is named although every key is missing too.
    Dispatcher empty(command_table(), std::make_shared<runtime::StateRegistry>(), plugins);
    auto responder = std::make_shared<RecordingResponder>();
    ASSERT_TRUE(empty.invoke_handler(app, testing::invocation("stream_llm_action", Json::object(), responder)));
    auto answer = responder->wait();
    ASSERT_TRUE(answer && !answer->has_value());
    EXPECT_NE(answer->error().find("`cancelFlag`"), std::string::npos) << answer->error();
    EXPECT_NE(answer->error().find("`stream_llm_action`"), std::string::npos) << answer->error();
    EXPECT_NE(answer->error().find("must be registered"), std::string::npos) << answer->error();
}

TEST_F(DispatcherTest, TheProcessStateHoldsWhatTheCommandsTakeAsAtStart) {
    // A command that finds its managed values reads its arguments next: the
    // missing first argument is the answer, not an unregistered value.
    const std::pair<std::string, std::string> first_argument[] = {
        {"update_settings", "key"},    {"set_keep_window", "keep"},        {"replace_in_source", "text"},
        {"stream_llm_action", "text"}, {"cancel_llm_stream", "requestId"}, {"track_analytics_event", "event"},
    };
    for (const auto& [name, argument] : first_argument) {
        EXPECT_EQ(call(name, Json::object()),
                  std::unexpected("invalid args `" + argument + "` for command `" + name + "`: command " + name +
                                  " missing required key " + argument));
    }
    // The commands without arguments answer from the values as registered:
    // no one signed in, no captured context waiting.
    EXPECT_EQ(call("get_auth_status", Json::object()), OrderedJson({{"logged_in", false}, {"email", nullptr}}));
    EXPECT_EQ(call("consume_pending_context", Json::object()), OrderedJson(nullptr));
}

TEST_F(DispatcherTest, UnknownNamesAreNotTaken) {
    Dispatcher dispatcher(command_table(), state, plugins);
    for (const char* name : {"Get_settings", "GET_SETTINGS", "get_settings ", "", "plugin:window|hide"}) {
        auto responder = std::make_shared<RecordingResponder>();
        EXPECT_FALSE(dispatcher.invoke_handler(app, testing::invocation(name, Json::object(), responder))) << name;
        EXPECT_FALSE(responder->wait(std::chrono::milliseconds(50))) << name;
    }
}

TEST_F(DispatcherTest, BothWindowsMayCallEveryCommandAndEachCallGetsOneAnswer) {
    // Every command, and the state it takes first (none: it runs its body).
    const std::map<std::string, std::string> first_state = {{"get_settings", ""},
                                                            {"update_settings", "currentShortcut"},
                                                            {"get_hotkey_route", ""},
                                                            {"open_settings", ""},
                                                            {"set_keep_window", "keepState"},
                                                            {"hide_app", ""},
                                                            {"check_for_updates", ""},
                                                            {"get_selected_text", ""},
                                                            {"get_selected_text_context", ""},
                                                            {"consume_pending_context", "pending"},
                                                            {"replace_in_source", "pendingReplacement"},
                                                            {"get_cursor_position", ""},
                                                            {"check_accessibility_permission", ""},
                                                            {"request_accessibility_permission", ""},
                                                            {"login", "auth"},
                                                            {"logout", "auth"},
                                                            {"refresh_token", "auth"},
                                                            {"get_auth_status", "auth"},
                                                            {"get_actions", "auth"},
                                                            {"stream_llm_action", "cancelFlag"},
                                                            {"cancel_llm_stream", "cancelFlag"},
                                                            {"get_feature_flags", "auth"},
                                                            {"track_analytics_event", "auth"}};
    auto table = command_table();
    std::set<std::string> declared;
    for (const auto& row : table) declared.insert(row.name);
    std::set<std::string> expected;
    for (const auto& [name, unused] : first_state) expected.insert(name);
    EXPECT_EQ(declared, expected);
    EXPECT_EQ(table.size(), expected.size()) << "a name is declared twice";

    // With nothing registered, a command that takes state answers the
    // unregistered-state error without running its body (no sign-in, no
    // service call); the others run. The capture commands must not press
    // keys on a display other tests share.
    unsetenv("DISPLAY");
    Dispatcher dispatcher(std::move(table), std::make_shared<runtime::StateRegistry>(), plugins);
    for (const char* window : {"main", "settings"}) {
        for (const auto& [name, state_name] : first_state) {
            auto responder = std::make_shared<RecordingResponder>();
            ASSERT_TRUE(dispatcher.invoke_handler(app, testing::invocation(name, Json::object(), responder, window)))
                << name << " from " << window;
            auto answer = responder->wait();
            ASSERT_TRUE(answer) << name << " from " << window;
            EXPECT_EQ(responder->count(), 1) << name;
            if (state_name.empty()) continue;
            ASSERT_FALSE(answer->has_value()) << name;
            EXPECT_NE(answer->error().find("`" + state_name + "` of command `" + name + "`"), std::string::npos)
                << answer->error();
        }
    }
}

TEST(DispatcherRows, OptionalArgumentsReadMissingAndNullAsAbsent) {
    std::mutex mutex;
    std::vector<std::optional<Json>> seen;
    std::vector<CommandRow> table;
    table.push_back(command(
        "probe",
        [&](CommandContext&, const std::string& event, const std::optional<Json>& data) -> Result<Json> {
            std::lock_guard lock(mutex);
            seen.push_back(data);
            return Json(event);
        },
        arg<std::string>("event"), optional_arg("data")));
    testing::TempDir dir;
    host::FakeApp app;
    Dispatcher dispatcher(std::move(table), std::make_shared<runtime::StateRegistry>(),
                          testing::fake_plugins(dir.path()));

    const Json cases[] = {
        {{"event", "e"}}, {{"event", "e"}, {"data", nullptr}}, {{"event", "e"}, {"data", {{"a", 1}}}}};
    for (const auto& args : cases) {
        auto responder = std::make_shared<RecordingResponder>();
        ASSERT_TRUE(dispatcher.invoke_handler(app, testing::invocation("probe", args, responder)));
        EXPECT_EQ(responder->wait(), Result<OrderedJson>(OrderedJson("e")));
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::nullopt);
    EXPECT_EQ(seen[1], std::nullopt);
    EXPECT_EQ(seen[2], Json({{"a", 1}}));
}

TEST(DispatcherRows, BodyAnswersPassThroughUnchanged) {
    std::vector<CommandRow> table;
    table.push_back(command("fails", [](CommandContext&) -> Result<Json> { return fail("auth-required"); }));
    table.push_back(command("ordered", [](CommandContext&) -> Result<OrderedJson> {
        OrderedJson status;
        status["logged_in"] = false;
        status["email"] = nullptr;
        return status;
    }));
    table.push_back(command("empty", [](CommandContext&) -> Result<void> { return {}; }));
    table.push_back(command("crashes", [](CommandContext&) -> Result<Json> { fatal("broken invariant"); }));
    testing::TempDir dir;
    host::FakeApp app;
    Dispatcher dispatcher(std::move(table), std::make_shared<runtime::StateRegistry>(),
                          testing::fake_plugins(dir.path()));
    auto answer_of = [&](const std::string& name) {
        auto responder = std::make_shared<RecordingResponder>();
        EXPECT_TRUE(dispatcher.invoke_handler(app, testing::invocation(name, Json::object(), responder)));
        auto answer = responder->wait();
        EXPECT_EQ(responder->count(), 1);
        return answer.value_or(fail("no answer"));
    };
    EXPECT_EQ(answer_of("fails"), std::unexpected(std::string("auth-required")));
    auto ordered = answer_of("ordered");
    ASSERT_TRUE(ordered);
    EXPECT_EQ(ordered->dump(), R"({"logged_in":false,"email":null})");
    EXPECT_EQ(answer_of("empty"), OrderedJson(nullptr));
    // A body that ends in a fatal error still answers, and the dispatcher goes on.
    EXPECT_FALSE(answer_of("crashes").has_value());
    EXPECT_EQ(answer_of("fails"), std::unexpected(std::string("auth-required")));
}

}  // namespace
}  // namespace penwick::shell
