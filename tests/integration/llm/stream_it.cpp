// Streamed runs against the development service over HTTPS.
#include <strings.h>

#include <future>

#include "llm/commands.hpp"
#include "llm/stream.hpp"
#include "service_fixture.hpp"
#include "settings/settings.hpp"

namespace penwick::llm {
namespace {

using namespace std::chrono_literals;
using testing::ServiceTest;

std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) out += digits[b >> 4], out += digits[b & 15];
    return out;
}

std::string delta(const std::string& content) {
    return "data: " + Json{{"choices", Json::array({{{"delta", {{"content", content}}}}})}}.dump() + "\n";
}

class StreamTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        sign_in();
    }

    StreamRun run_for(const std::string& action, const std::string& id = "req-1", const std::string& text = "hello") {
        return StreamRun{id, text, action, auth.get_access_token(), testing::api_host()};
    }

    // Every "llm-chunk" payload of one run, in order.
    std::vector<Json> chunks(const std::string& id = "req-1") {
        std::vector<Json> out;
        for (const auto& event : app.emitted()) {
            EXPECT_EQ(event.target, "*");
            EXPECT_EQ(event.event, "llm-chunk");
            if (event.payload["request_id"] == id) out.push_back(Json::parse(event.payload.dump()));
        }
        return out;
    }
    // The tokens of a run, and its one final chunk (checked to be last and single).
    std::vector<std::string> tokens(const std::string& id = "req-1") {
        std::vector<std::string> out;
        for (const auto& chunk : chunks(id)) {
            if (!chunk["done"].get<bool>()) out.push_back(chunk["token"].get<std::string>());
        }
        return out;
    }
    Json final_chunk(const std::string& id = "req-1") {
        auto all = chunks(id);
        if (all.empty()) return nullptr;
        std::size_t finals = 0;
        for (const auto& chunk : all) finals += chunk["done"].get<bool>() ? 1 : 0;
        EXPECT_EQ(finals, 1u) << "exactly one final chunk";
        EXPECT_TRUE(all.back()["done"].get<bool>()) << "the final chunk comes last";
        return all.back();
    }
    // Waits until the run has sent `count` token chunks.
    bool wait_for_tokens(std::size_t count, const std::string& id = "req-1") {
        for (int i = 0; i < 500; ++i) {
            if (tokens(id).size() >= count) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Waits until the run has sent a final chunk.
    bool wait_for_end(const std::string& id) {
        for (int i = 0; i < 500; ++i) {
            for (const auto& chunk : chunks(id)) {
                if (chunk["done"].get<bool>()) return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    net::HttpClient llm{net::ClientKind::Llm};
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

const Json END = Json::parse(R"({"cancelled":false,"done":true})");
const Json CANCELLED = Json::parse(R"({"cancelled":true,"done":true})");

Json without_id(Json chunk) {
    chunk.erase("request_id");
    return chunk;
}

TEST_F(StreamTest, PostsTheTextAndStreamsTheTransformedWords) {
    run_llm_stream(app, run_for("fix-grammar", "req-1", "hello  there. i am here"), llm, cancel);
    EXPECT_EQ(tokens(), (std::vector<std::string>{"Hello", " there.", " I", " am", " here."}));
    EXPECT_EQ(without_id(final_chunk()), END);
    EXPECT_EQ(chunks().front().dump(), R"({"done":false,"request_id":"req-1","token":"Hello"})");

    auto seen = dev.requests("/v1/run/fix-grammar");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["method"], "POST");
    EXPECT_EQ(seen[0]["body"], R"({"stream":true,"text":"hello  there. i am here"})");
    EXPECT_EQ(authorization(seen[0]), "Bearer " + *auth.get_access_token());
    EXPECT_FALSE(has_header(seen[0], "User-Agent"));
}

// What the development service's stand-in actions make of a text (the
// README describes them): each changes it visibly, and the same text always
// gives the same answer.
TEST_F(StreamTest, EachStandInActionVisiblyChangesTheText) {
    struct Row {
        const char* action;
        const char* text;
        const char* answer;
    };
    const Row rows[] = {
        {"improve-writing", "the quick brown fox jumps over the lazy dog",
         "The swift brown fox leaps over the sleepy dog."},
        {"improve-writing", "It's a Good (big) thing, i think.", "It is a Great (large) matter, I think."},
        {"improve-writing", "Plain words, well kept.\n", "Plain words, well kept. (Nothing to improve.)"},
        {"fix-grammar", "teh the cat  cant recieve  mail", "The cat can't receive mail."},
        {"fix-grammar", "All is well here.", "All is well here. (No mistakes found.)"},
        {"fix-grammar", "", "(No mistakes found.)"},
        {"fix-grammar", "(No mistakes found.)", "(No mistakes found.) (No mistakes found.)"},
        {"make-shorter", "The quick brown fox jumps over the lazy dog.", "The quick brown fox jumps."},
        {"make-longer", "short one", "Short one. In other words: Short one."},
        {"summarize", "First idea. Second idea.", "In short: First idea."},
        {"bullet-points", "One. Two", "- One.\n- Two.\n"},
    };
    int n = 0;
    for (const auto& row : rows) {
        const std::string id = "row-" + std::to_string(n++);
        run_llm_stream(app, run_for(row.action, id, row.text), llm, cancel);
        std::string answer;
        for (const auto& token : tokens(id)) answer += token;
        EXPECT_EQ(answer, row.answer) << row.action << " of \"" << row.text << "\"";
    }
}

// Scripted answers: the exact pieces the service writes, and what the page gets.
TEST_F(StreamTest, ScriptedPieces) {
    const std::string euro = "\xE2\x82\xAC";
    const std::string grin = "\xF0\x9F\x98\x80";
    const std::string grin_line = delta("a" + grin + "b");
    const std::size_t at = grin_line.find(grin);
    struct Case {
        const char* name;
        nlohmann::json pieces;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"JSON split between pieces",
         nlohmann::json::array({R"(data: {"choices":[{"del)", "ta\":{\"content\":\"ab\"}}]}\n", "data: [DONE]\n"}),
         {"ab"}},
        {"4-byte character split after byte 1",
         nlohmann::json::array({{{"hex", hex(grin_line.substr(0, at + 1))}}, {{"hex", hex(grin_line.substr(at + 1))}}}),
         {"a" + grin + "b"}},
        {"4-byte character split after byte 2",
         nlohmann::json::array({{{"hex", hex(grin_line.substr(0, at + 2))}}, {{"hex", hex(grin_line.substr(at + 2))}}}),
         {"a" + grin + "b"}},
        {"4-byte character split after byte 3",
         nlohmann::json::array({{{"hex", hex(grin_line.substr(0, at + 3))}}, {{"hex", hex(grin_line.substr(at + 3))}}}),
         {"a" + grin + "b"}},
        {"3-byte character one byte per piece",
         [&] {
             auto pieces = nlohmann::json::array();
             for (char c : delta(euro)) pieces.push_back({{"hex", hex(std::string(1, c))}});
             return pieces;
         }(),
         {euro}},
        {"lines that are skipped",
         nlohmann::json::array({"data:" + delta("no-space").substr(6), "Data: " + delta("upper").substr(6),
                                ": comment\nevent: message\nid: 3\nretry: 10\n\n",
                                "data: {\"choices\":[{\"delta\":{\"content\":\"\"}}]}\n",
                                "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n",
                                "data: {\"choices\":[]}\n", "data: {\"error\":{\"message\":\"x\"}}\n", "data: not json\n",
                                delta("kept")}),
         {"kept"}},
        {"\\r\\n line ends", nlohmann::json::array({"data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\r\n\r\n", delta("b")}),
         {"a", "b"}},
        {"[DONE] with trailing spaces ends the run", nlohmann::json::array({delta("a") + "data: [DONE]   \n" + delta("late"), delta("later")}),
         {"a"}},
        {"a body without [DONE]; the last line without \\n is dropped",
         nlohmann::json::array({delta("a"), "data: {\"choices\":[{\"delta\":{\"content\":\"z\"}}]}"}), {"a"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = "script-" + std::to_string(n);
        const std::string id = "run-" + std::to_string(n++);
        script({{"key", key}, {"pieces", c.pieces}, {"interval_ms", 20}});
        run_llm_stream(app, run_for(key, id), llm, cancel);
        EXPECT_EQ(tokens(id), c.tokens);
        EXPECT_EQ(without_id(final_chunk(id)), END);
    }
}

TEST_F(StreamTest, RefusalsAndErrorsGiveOneErrorChunk) {
    struct Case {
        const char* name;
        nlohmann::json rule;  // for /v1/run/improve-writing; null: none
        bool signed_in;
        std::string api_host;
        std::string error;  // exact, or a prefix ending in ": "
    };
    const Case cases[] = {
        {"no access token: the service's 401", nullptr, false, testing::api_host(), "auth-required"},
        {"403", {{"status", 403}}, true, testing::api_host(), "auth-required"},
        {"302 to sign-in",
         {{"status", 302}, {"headers", {{"Location", "/authorize"}}}},
         true,
         testing::api_host(),
         "auth-required"},
        {"307",
         {{"status", 307}, {"headers", {{"Location", "/elsewhere"}}}},
         true,
         testing::api_host(),
         "auth-required"},
        {"500 with a body",
         {{"status", 500}, {"body", "model overloaded"}, {"headers", {{"Content-Type", "text/plain"}}}},
         true,
         testing::api_host(),
         "API error 500 Internal Server Error: model overloaded"},
        {"599 without a body", {{"status", 599}}, true, testing::api_host(), "API error 599 <unknown status code>: "},
        {"connection refused", nullptr, true, "https://127.0.0.1:1", "API request failed: "},
        {"an address that does not parse", nullptr, true, "::not a url", "API request failed: "},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "err-" + std::to_string(n++);
        if (!c.rule.is_null()) {
            auto rule = c.rule;
            rule["route"] = "/v1/run/improve-writing";
            rule["times"] = 1;
            dev.behave(rule);
        }
        auto run = run_for("improve-writing", id);
        run.api_host = c.api_host;
        if (!c.signed_in) run.access_token.reset();
        run_llm_stream(app, run, llm, cancel);
        EXPECT_TRUE(tokens(id).empty());
        auto last = final_chunk(id);
        ASSERT_TRUE(last.is_object());
        EXPECT_EQ(last.size(), 3u);
        const auto error = last["error"].get<std::string>();
        if (c.error.ends_with(": ") && !c.error.starts_with("API error")) {
            EXPECT_TRUE(error.starts_with(c.error)) << error;
            EXPECT_GT(error.size(), c.error.size());
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST_F(StreamTest, ABrokenStreamIsAReadError) {
    script({{"key", "broken"}, {"pieces", {delta("a")}}, {"hold_ms", 100}, {"abort", true}});
    run_llm_stream(app, run_for("broken"), llm, cancel);
    EXPECT_EQ(tokens(), (std::vector<std::string>{"a"}));
    const auto error = final_chunk()["error"].get<std::string>();
    EXPECT_TRUE(error.starts_with("Stream read error: ")) << error;
}

TEST_F(StreamTest, CancelStopsAtTheNextPieceWithoutSendingIt) {
    script({{"key", "slow"}, {"pieces", {delta("one"), delta("two"), delta("three")}}, {"interval_ms", 300}});
    std::thread run([&] { run_llm_stream(app, run_for("slow"), llm, cancel); });
    ASSERT_TRUE(wait_for_tokens(1));
    cancel->store(true);
    run.join();
    EXPECT_EQ(tokens(), (std::vector<std::string>{"one"}));
    EXPECT_EQ(without_id(final_chunk()), CANCELLED);
}

TEST_F(StreamTest, CancelBeforeTheFirstPieceOfA2xxAnswer) {
    cancel->store(true);
    run_llm_stream(app, run_for("fix-grammar"), llm, cancel);
    EXPECT_TRUE(tokens().empty());
    EXPECT_EQ(without_id(final_chunk()), CANCELLED);
}

TEST_F(StreamTest, CancelAndThenTheBodyEndsWithoutAPiece) {
    script({{"key", "ends"}, {"pieces", {delta("one")}}, {"hold_ms", 400}});
    std::thread run([&] { run_llm_stream(app, run_for("ends"), llm, cancel); });
    ASSERT_TRUE(wait_for_tokens(1));
    cancel->store(true);
    run.join();
    EXPECT_EQ(tokens(), (std::vector<std::string>{"one"}));
    EXPECT_EQ(without_id(final_chunk()), END);
}

TEST_F(StreamTest, CancelDoesNotTurnAnErrorAnswerIntoACancel) {
    dev.behave({{"route", "/v1/run/fix-grammar"}, {"status", 500}, {"body", "x"}, {"times", 1}});
    cancel->store(true);
    run_llm_stream(app, run_for("fix-grammar"), llm, cancel);
    EXPECT_EQ(final_chunk()["error"], "API error 500 Internal Server Error: x");
}

TEST_F(StreamTest, OneCancelStopsEveryStreamingRun) {
    script({{"key", "slow"}, {"pieces", {delta("one"), delta("two"), delta("three")}}, {"interval_ms", 300}});
    std::thread first([&] { run_llm_stream(app, run_for("slow", "a"), llm, cancel); });
    std::thread second([&] { run_llm_stream(app, run_for("slow", "b"), llm, cancel); });
    ASSERT_TRUE(wait_for_tokens(1, "a"));
    ASSERT_TRUE(wait_for_tokens(1, "b"));
    cancel->store(true);
    first.join();
    second.join();
    for (const char* id : {"a", "b"}) {
        EXPECT_EQ(tokens(id), (std::vector<std::string>{"one"})) << id;
        EXPECT_EQ(without_id(final_chunk(id)), CANCELLED) << id;
    }
}

TEST_F(StreamTest, AFailedDeliveryDoesNotStopTheRun) {
    app.emit_error = "the window is gone";
    // returns: nothing hangs or throws
    run_llm_stream(app, run_for("fix-grammar", "req-1", "hello  there. i am here"), llm, cancel);
    app.emit_error.reset();
    EXPECT_TRUE(chunks().empty());
    // Every chunk was still offered, the first refusal did not end the run:
    // all tokens of the answer, then the end.
    std::lock_guard lock(app.mutex);
    ASSERT_EQ(app.refused.size(), 6u);
    EXPECT_EQ(app.refused.front().payload["token"], "Hello");
    EXPECT_EQ(app.refused.back().payload["done"], true);
    EXPECT_EQ(app.refused.back().payload["cancelled"], false);
}

TEST_F(StreamTest, CommandsStartARunAndClearTheFlag) {
    const auto folder = std::filesystem::temp_directory_path() / ("penwick-llm-it-" + std::to_string(::getpid()));
    platform::JsonStoreFolder stores(folder);
    auto settings = settings::default_settings();
    settings.api_host = testing::api_host();
    ASSERT_TRUE(settings::save_settings(stores, settings));

    auto flag = std::make_shared<StreamCancelFlag>();
    flag->value.store(true);
    auto shared = std::make_shared<LlmClient>(net::HttpClient(net::ClientKind::Llm));
    auto answer = stream_llm_action(app, flag, shared, auth, stores, "short text here", "make-shorter", "cmd-1");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->is_null());
    EXPECT_FALSE(flag->value.load()) << "a new run clears the flag";
    ASSERT_TRUE(wait_for_end("cmd-1"));
    EXPECT_EQ(without_id(final_chunk("cmd-1")), END);
    EXPECT_EQ(tokens("cmd-1"), (std::vector<std::string>{"Short", " text."}));

    auto cancelled = cancel_llm_stream(*flag, "any-id");
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->is_null());
    EXPECT_TRUE(flag->value.load());
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace penwick::llm
