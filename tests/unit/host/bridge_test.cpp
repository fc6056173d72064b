#include "host/bridge.hpp"
#include "host/framework_operations.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "base/secret_values.hpp"

#include "support/fake_app.hpp"

namespace {

using namespace penwick;
using namespace penwick::host;

// Runs a delivery script's argument back into JSON: the scripts are
// "window.__PENWICK__ && window.__PENWICK__.deliver(<json>);".
Json delivered(const std::string& script) {
    const std::string head = "window.__PENWICK__ && window.__PENWICK__.deliver(";
    EXPECT_TRUE(script.starts_with(head)) << script;
    EXPECT_TRUE(script.ends_with(");")) << script;
    return Json::parse(script.substr(head.size(), script.size() - head.size() - 2));
}

TEST(Bridge, ParsesCallsAndExplainsBadMessages) {
    auto ok = parse_page_message(R"({"id":7,"cmd":"get_settings","args":{"key":"x"}})");
    ASSERT_TRUE(ok.call);
    EXPECT_EQ(ok.call->id, 7);
    EXPECT_EQ(ok.call->cmd, "get_settings");
    EXPECT_EQ(ok.call->args, Json({{"key", "x"}}));

    auto no_args = parse_page_message(R"({"id":1,"cmd":"login"})");
    ASSERT_TRUE(no_args.call);
    EXPECT_EQ(no_args.call->args, Json::object());

    struct Case {
        const char* text;
        bool has_id;
        const char* error;
    };
    for (const Case& c :
         {Case{"not json", false, "invalid message: not a JSON object"},
          Case{"[1,2]", false, "invalid message: not a JSON object"},
          Case{R"({"cmd":"x"})", false, "invalid message: `id` must be an integer"},
          Case{R"({"id":"1","cmd":"x"})", false, "invalid message: `id` must be an integer"},
          Case{R"({"id":1.5,"cmd":"x"})", false, "invalid message: `id` must be an integer"},
          Case{R"({"id":2})", true, "invalid message: `cmd` must be a command name"},
          Case{R"({"id":2,"cmd":""})", true, "invalid message: `cmd` must be a command name"},
          Case{R"({"id":3,"cmd":"x","args":[1]})", true, "invalid args for command `x`: expected an object"}}) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_page_message(c.text);
        EXPECT_FALSE(parsed.call);
        EXPECT_EQ(parsed.id.has_value(), c.has_id);
        EXPECT_EQ(parsed.error, c.error);
    }
}

// Bounded before it is walked: nothing copies or recurses through a deep or
// a huge message, and whatever shows an id is answered.
TEST(Bridge, DeepHugeAndBrokenMessagesAreRefusedWithTheirIdWhereTheyShowOne) {
    const auto deep = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    const std::string huge_name(MAX_PAGE_MESSAGE_BYTES, 'n');
    struct Case {
        std::string name;
        std::string text;
        std::optional<Json> id;
        std::string error;
    };
    const Case cases[] = {
        {"nested 100,000 levels", R"({"id":1,"cmd":"get_settings","args":{"a":)" + deep(100'000) + "}}", 1,
         "invalid args for command `get_settings`: values nest deeper than 512 levels"},
        {"nested one level too deep", R"({"id":1,"cmd":"x","args":{"a":)" + deep(MAX_JSON_DEPTH - 1) + "}}", 1,
         "invalid args for command `x`: values nest deeper than 512 levels"},
        {"the id after the deep part", R"({"cmd":"x","args":)" + deep(100'000) + R"(,"id":6})", 6,
         "invalid args for command `x`: values nest deeper than 512 levels"},
        {"over the size bound",
         R"({"id":2,"cmd":"stream_llm_action","args":{"text":")" + std::string(MAX_PAGE_MESSAGE_BYTES, 't') + R"("}})",
         2, "invalid args for command `stream_llm_action`: the message is larger than 16 MiB"},
        {"a name over the size bound", R"({"id":3,"cmd":")" + huge_name + R"("})", 3,
         "invalid message: the message is larger than 16 MiB"},
        {"not JSON to its end", R"({"id":4,"cmd":"x","args":{)", 4, "invalid message: not a JSON object"},
        {"deep, without an id", deep(100'000), std::nullopt, "invalid message: values nest deeper than 512 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parse_page_message(c.text);
        EXPECT_FALSE(parsed.call);
        EXPECT_EQ(parsed.id, c.id);
        EXPECT_EQ(parsed.error, c.error);
    }
    // As deep as allowed (the message itself is the first level) is a call.
    auto deepest = parse_page_message(R"({"id":1,"cmd":"x","args":{"a":)" + deep(MAX_JSON_DEPTH - 2) + "}}");
    ASSERT_TRUE(deepest.call) << deepest.error;

    // A value posted as something else than text.
    auto object = refuse_posted_value(R"({"id":5,"cmd":"get_settings"})");
    EXPECT_EQ(object.id, Json(5));
    EXPECT_EQ(object.error, "invalid message: not a JSON text");
    EXPECT_FALSE(refuse_posted_value("").id);
}

TEST(Bridge, EchoedNamesAndErrorsAreBoundedAndNoSecretReachesThePage) {
    const std::string name(1u << 20, 'n');
    const std::string not_found = command_not_found(name);
    EXPECT_TRUE(not_found.starts_with("Command nnn")) << not_found.substr(0, 40);
    EXPECT_TRUE(not_found.ends_with(" more bytes) not found")) << not_found.substr(not_found.size() - 40);
    EXPECT_LT(not_found.size(), 1024u);

    const Json long_error = delivered(answer_script(1, fail("API error 500: " + std::string(1u << 20, 'e'))));
    EXPECT_LT(long_error["error"].get<std::string>().size(), MAX_PAGE_ERROR_BYTES + 64);

    remember_secret("at-bridge-test-0123456789");
    const Json answer =
        delivered(answer_script(2, fail("Token refresh error: {\"echo\":\"at-bridge-test-0123456789\"}")));
    EXPECT_EQ(answer["error"], "Token refresh error: {\"echo\":\"[secret]\"}");
    const Json event = delivered(event_script("llm-chunk", OrderedJson{{"token", "Bearer at-bridge-test-0123456789"}}));
    EXPECT_EQ(event["payload"]["token"], "Bearer [secret]");
}

TEST(Bridge, AnswersAndEventsHaveTheProtocolsShape) {
    OrderedJson value;
    value["zeta"] = 1;
    value["alpha"] = "</script>\u2028";
    EXPECT_EQ(
        delivered(answer_script(4, value)),
        Json({{"kind", "answer"}, {"id", 4}, {"ok", true}, {"value", {{"zeta", 1}, {"alpha", "</script>\u2028"}}}}));
    // An ordered payload keeps its key order on the wire.
    EXPECT_NE(answer_script(4, value).find(R"({"zeta":1,"alpha")"), std::string::npos);

    EXPECT_EQ(delivered(answer_script(5, fail("auth-required"))),
              Json({{"kind", "answer"}, {"id", 5}, {"ok", false}, {"error", "auth-required"}}));
    EXPECT_EQ(delivered(event_script("llm-chunk", OrderedJson{{"done", true}})),
              Json({{"kind", "event"}, {"event", "llm-chunk"}, {"payload", {{"done", true}}}}));
    EXPECT_EQ(delivered(event_script("host://focus", nullptr)),
              Json({{"kind", "event"}, {"event", "host://focus"}, {"payload", nullptr}}));
    // Text that is not UTF-8 is replaced instead of failing the delivery.
    EXPECT_NO_THROW(event_script("x", OrderedJson(std::string("\xff\xfe"))));

    auto init = bridge_init_script("main\"x");
    EXPECT_NE(init.find(R"(label: "main\"x")"), std::string::npos);
    EXPECT_NE(init.find("window.webkit.messageHandlers.penwick.postMessage(JSON.stringify(msg))"), std::string::npos);
}

TEST(Bridge, ResponderAnswersExactlyOnceEvenWhenDropped) {
    std::vector<Result<OrderedJson>> sent;
    std::mutex mutex;
    auto send = [&](Result<OrderedJson> answer) {
        std::lock_guard lock(mutex);
        sent.push_back(std::move(answer));
    };
    {
        auto responder = std::make_shared<OnceResponder>("slow", send);
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) threads.emplace_back([responder, i] { responder->respond(OrderedJson(i)); });
        for (auto& t : threads) t.join();
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].has_value());

    sent.clear();
    { OnceResponder dropped("get_actions", send); }
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_FALSE(sent[0].has_value());
    EXPECT_EQ(sent[0].error(), "Command get_actions ended without an answer");
}

class FrameworkOperations : public ::testing::Test {
protected:
    FrameworkOperations() {
        main_ = app_.add_window("main");
        settings_ = app_.add_window("settings");
        main_->position = {100, 200};
        main_->size = {1200, 600};
        main_->scale = 2.0;
    }
    Result<Json> run(const std::string& command, const Json& args = Json::object(), std::string caller = "main") {
        FrameworkScope scope{app_, caller, package_,
                             [] {
                                 return std::vector<std::string>{"main", "settings"};
                             },
                             next_id_};
        return run_framework_operation(scope, command, args);
    }
    FakeApp app_;
    std::shared_ptr<FakeWindow> main_, settings_;
    config::PackageInfo package_{"Penwick", "0.4.4", "app.penwick.main", "Penwick", "", ""};
    std::atomic<std::uint64_t> next_id_{0};
};

TEST_F(FrameworkOperations, WindowOperationsActOnTheCallerUnlessALabelIsGiven) {
    EXPECT_EQ(run("plugin:window|outer_position"), Json({{"x", 100}, {"y", 200}}));
    EXPECT_EQ(run("plugin:window|outer_size"), Json({{"width", 1200}, {"height", 600}}));
    EXPECT_EQ(run("plugin:window|scale_factor"), Json(2.0));

    EXPECT_EQ(run("plugin:window|hide", Json::object(), "settings"), Json(nullptr));
    EXPECT_EQ(settings_->requests, std::vector<std::string>{"hide"});
    EXPECT_TRUE(main_->requests.empty());

    EXPECT_EQ(run("plugin:window|show", {{"label", "settings"}}), Json(nullptr));
    EXPECT_EQ(settings_->requests.back(), "show");

    auto missing = run("plugin:window|hide", {{"label", "nowhere"}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "window not found: 'nowhere'");
}

TEST_F(FrameworkOperations, PositionAndSizeTakeTheirUnits) {
    EXPECT_TRUE(run("plugin:window|set_position", {{"value", {{"type", "Physical"}, {"x", 660.4}, {"y", -20}}}}));
    EXPECT_TRUE(run("plugin:window|set_position", {{"value", {{"type", "Logical"}, {"x", 10.5}, {"y", 20}}}}));
    EXPECT_TRUE(run("plugin:window|set_size", {{"value", {{"type", "Logical"}, {"width", 640}, {"height", 320}}}}));
    // A physical size becomes logical through the window's scale factor (2).
    EXPECT_TRUE(run("plugin:window|set_size", {{"value", {{"type", "Physical"}, {"width", 640}, {"height", 320}}}}));
    EXPECT_EQ(main_->requests,
              (std::vector<std::string>{"set_position 660,-20", "set_logical_position 10.500000,20.000000",
                                        "set_size 640.000000x320.000000", "set_size 320.000000x160.000000"}));

    struct Case {
        const char* command;
        Json args;
        const char* error;
    };
    for (const Case& c : {
             Case{"plugin:window|set_position", Json::object(),
                  "invalid args `value` for command `plugin:window|set_position`: expected an object"},
             Case{"plugin:window|set_position",
                  {{"value", {{"type", "Device"}, {"x", 1}, {"y", 1}}}},
                  "invalid args `value` for command `plugin:window|set_position`: `type` must be \"Physical\" or "
                  "\"Logical\""},
             Case{"plugin:window|set_position",
                  {{"value", {{"type", "Physical"}, {"x", "1"}, {"y", 1}}}},
                  "invalid args `value` for command `plugin:window|set_position`: missing number field `x`"},
             Case{"plugin:window|set_size",
                  {{"value", {{"type", "Logical"}, {"width", -1}, {"height", 1}}}},
                  "invalid args `value` for command `plugin:window|set_size`: a size cannot be negative"},
         }) {
        SCOPED_TRACE(c.args.dump());
        auto result = run(c.command, c.args);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_EQ(main_->requests.size(), 4u) << "a refused call changed the window";
}

TEST_F(FrameworkOperations, WindowErrorsReachThePage) {
    main_->request_error = "the window 'main' is closed";
    auto result = run("plugin:window|hide");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the window 'main' is closed");
}

TEST_F(FrameworkOperations, AppAndEventOperations) {
    EXPECT_EQ(run("plugin:app|version"), Json("0.4.4"));
    EXPECT_EQ(run("plugin:app|name"), Json("Penwick"));
    EXPECT_EQ(run("plugin:app|identifier"), Json("app.penwick.main"));

    auto first = run("plugin:event|listen", {{"event", "llm-chunk"}});
    auto second = run("plugin:event|listen", {{"event", "llm-chunk"}});
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(run("plugin:event|unlisten", {{"event", "llm-chunk"}, {"eventId", *first}}), Json(nullptr));
    EXPECT_FALSE(run("plugin:event|listen", Json::object()));

    EXPECT_TRUE(run("plugin:event|emit", {{"event", "ping"}, {"payload", {{"n", 1}}}}));
    EXPECT_TRUE(run("plugin:event|emit_to", {{"target", "settings"}, {"event", "pong"}}));
    auto events = app_.emitted();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].target, "*");
    EXPECT_EQ(events[0].payload, OrderedJson({{"n", 1}}));
    EXPECT_EQ(events[1].target, "settings");
    EXPECT_EQ(events[1].event, "pong");
    EXPECT_TRUE(events[1].payload.is_null());
}

TEST_F(FrameworkOperations, ProcessExitEndsTheLoopWithTheCode) {
    EXPECT_EQ(run("plugin:process|exit", {{"code", 4}}), Json(nullptr));
    EXPECT_EQ(app_.exit_code, 4);
    EXPECT_FALSE(run("plugin:process|exit", {{"code", "4"}}));
}

TEST_F(FrameworkOperations, ReadOnlyWindowQueriesAnswerFromTheWindow) {
    settings_->title_text = "Penwick Settings";
    settings_->theme_name = "dark";
    settings_->content_position = {110, 230};
    settings_->content_size = {1180, 560};
    settings_->window_flags.maximized = true;
    settings_->window_flags.closable = false;
    settings_->monitors = {Monitor{"left", {0, 0}, {1920, 1080}, 1.0},
                           Monitor{std::nullopt, {1920, 0}, {2560, 1440}, 2.0}};
    struct Case {
        const char* command;
        Json answer;
    };
    for (const Case& c : {
             Case{"plugin:window|title", "Penwick Settings"},
             Case{"plugin:window|theme", "dark"},
             Case{"plugin:window|inner_position", {{"x", 110}, {"y", 230}}},
             Case{"plugin:window|inner_size", {{"width", 1180}, {"height", 560}}},
             Case{"plugin:window|is_maximized", true},
             Case{"plugin:window|is_closable", false},
             Case{"plugin:window|is_fullscreen", false},
             Case{"plugin:window|is_decorated", true},
             Case{"plugin:window|available_monitors", Json::array({{{"name", "left"},
                                                                    {"position", {{"x", 0}, {"y", 0}}},
                                                                    {"size", {{"width", 1920}, {"height", 1080}}},
                                                                    {"scaleFactor", 1.0}},
                                                                   {{"name", nullptr},
                                                                    {"position", {{"x", 1920}, {"y", 0}}},
                                                                    {"size", {{"width", 2560}, {"height", 1440}}},
                                                                    {"scaleFactor", 2.0}}})},
         }) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(run(c.command, {{"label", "settings"}}), c.answer);
    }
    // Without a label the caller's own window answers.
    EXPECT_EQ(run("plugin:window|title"), Json(""));
}

TEST_F(FrameworkOperations, GrantedButUnavailableOperationsSaySo) {
    // Nothing serves the settings store or restarts the process.
    for (const char* command : {"plugin:store|load", "plugin:window|minimize", "plugin:process|restart"}) {
        auto result = run(command);
        ASSERT_FALSE(result) << command;
        EXPECT_EQ(result.error(), std::string(command) + " is not supported on this platform");
    }
}

}  // namespace
