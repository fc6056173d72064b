// The service API: the actions list, streamed runs as server-sent events,
// analytics events and feature flags. Every route but the analytics one wants
// an access token that the identity provider issued ("Authorization: Bearer …").
//
// Runs transform the posted text with a small deterministic rewriter (see
// `transform`; the README lists what each action does) and stream it word by
// word. Tests script the exact bytes of a run's answer with
// POST /__dev/run-script (see below).
#include <strings.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "routes.hpp"

namespace devservice {

namespace {

using namespace std::chrono_literals;

// The signed-in user behind the request's bearer token, if any.
std::optional<std::string> bearer_user(const httplib::Request& req, DevState& state) {
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    if (header.rfind(prefix, 0) != 0) return std::nullopt;
    return state.email_for_access_token(header.substr(prefix.size()));
}

bool require_user(const httplib::Request& req, httplib::Response& res, DevState& state) {
    if (bearer_user(req, state)) return true;
    answer_json(res, {{"error", "unauthorized"}, {"message", "a valid access token is required"}}, 401);
    return false;
}

const Json& action_list() {
    static const Json list = Json::parse(R"([
        {"key": "improve-writing", "label": "Improve Writing", "icon": "auto_fix_high"},
        {"key": "fix-grammar", "label": "Fix Spelling & Grammar", "icon": "spellcheck"},
        {"key": "make-shorter", "label": "Make Shorter", "icon": "compress"},
        {"key": "make-longer", "label": "Make Longer", "icon": "expand"},
        {"key": "summarize", "label": "Summarize", "icon": "summarize"},
        {"key": "bullet-points", "label": "Bullet Points", "icon": "format_list_bulleted"}
    ])");
    return list;
}

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty()) words.push_back(std::move(word)), word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::string join(const std::vector<std::string>& words, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count && i < words.size(); ++i) out += (i ? " " : "") + words[i];
    return out;
}

// Whether `word` ends a sentence: a full stop, "!" or "?", perhaps inside
// closing brackets or quotes ("done.)").
bool ends_sentence(const std::string& word) {
    const auto last = word.find_last_not_of(")]}\"'");
    return last != std::string::npos && std::strchr(".!?", word[last]) != nullptr;
}

// Collapses white space, capitalises each sentence and the lone "i", ends with a full stop.
std::string tidy(const std::string& text) {
    auto words = words_of(text);
    bool sentence_start = true;
    for (auto& word : words) {
        if (word == "i") word = "I";
        if (sentence_start && std::islower(static_cast<unsigned char>(word[0])))
            word[0] = static_cast<char>(std::toupper(word[0]));
        sentence_start = ends_sentence(word);
    }
    std::string out = join(words, words.size());
    if (!out.empty() && !ends_sentence(out)) out += '.';
    return out;
}

std::string first_sentence(const std::string& text) {
    const std::string tidied = tidy(text);
    const auto end = tidied.find_first_of(".!?");
    return end == std::string::npos ? tidied : tidied.substr(0, end + 1);
}

// A word split into its letters and what surrounds them ("(quick," is
// "(", "quick", ",").
struct WordParts {
    std::string before, core, after;
};

WordParts parts_of(const std::string& word) {
    std::size_t begin = 0;
    std::size_t end = word.size();
    while (begin < end && !std::isalnum(static_cast<unsigned char>(word[begin])) && word[begin] != '\'') ++begin;
    while (end > begin && !std::isalnum(static_cast<unsigned char>(word[end - 1])) && word[end - 1] != '\'') --end;
    return {word.substr(0, begin), word.substr(begin, end - begin), word.substr(end)};
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Puts `table`'s replacement in place of each word it lists (matched without
// regard to case; a capital first letter stays capital).
std::string replace_words(const std::string& text, const std::map<std::string, std::string>& table) {
    std::vector<std::string> out;
    for (const auto& word : words_of(text)) {
        auto [before, core, after] = parts_of(word);
        auto it = table.find(lower(core));
        if (it == table.end()) {
            out.push_back(word);
            continue;
        }
        std::string with = it->second;
        if (!core.empty() && std::isupper(static_cast<unsigned char>(core[0])))
            with[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(with[0])));
        out.push_back(before + with + after);
    }
    return join(out, out.size());
}

// Drops a word that repeats the one before it ("the the"), keeping the
// later one's punctuation.
std::string drop_doubled_words(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& word : words_of(text)) {
        if (!out.empty()) {
            const auto last = parts_of(out.back());
            const auto next = parts_of(word);
            if (last.after.empty() && next.before.empty() && !next.core.empty() &&
                lower(last.core) == lower(next.core)) {
                out.back() = last.before + last.core + next.after;
                continue;
            }
        }
        out.push_back(word);
    }
    return join(out, out.size());
}

// The text as its words alone: what is left when only white space changed.
std::string same_words(const std::string& text) {
    const auto words = words_of(text);
    return join(words, words.size());
}

// `out`, or when it holds the same words as `text`, `out` with `note` after it.
std::string noted_if_unchanged(std::string out, const std::string& text, const char* note) {
    if (out != same_words(text)) return out;
    return out.empty() ? note : out + " " + note;
}

// Plain words and the richer ones "Improve Writing" puts in their place.
const std::map<std::string, std::string>& richer_words() {
    // Each replacement takes the same "a" as the word it replaces.
    static const std::map<std::string, std::string> table = {
        {"bad", "poor"},    {"big", "large"},      {"buy", "purchase"},  {"can't", "cannot"},   {"don't", "do not"},
        {"fast", "rapid"},  {"get", "obtain"},     {"good", "great"},    {"happy", "cheerful"}, {"it's", "it is"},
        {"jumps", "leaps"}, {"lazy", "sleepy"},    {"maybe", "perhaps"}, {"need", "require"},   {"nice", "pleasant"},
        {"quick", "swift"}, {"small", "modest"},   {"start", "begin"},   {"thing", "matter"},   {"things", "matters"},
        {"very", "truly"},  {"won't", "will not"},
    };
    return table;
}

// Misspellings "Fix Spelling & Grammar" corrects.
const std::map<std::string, std::string>& corrected_words() {
    static const std::map<std::string, std::string> table = {
        {"alot", "a lot"},      {"becuase", "because"},   {"cant", "can't"}, {"definately", "definitely"},
        {"dont", "don't"},      {"doesnt", "doesn't"},    {"im", "I'm"},     {"occured", "occurred"},
        {"recieve", "receive"}, {"seperate", "separate"}, {"teh", "the"},    {"thier", "their"},
        {"untill", "until"},    {"wich", "which"},        {"wont", "won't"}, {"writting", "writing"},
    };
    return table;
}

// What each action makes of the text; nothing for an unknown action. Each
// changes what it is given in a way one can see: a text with nothing to
// improve or correct comes back with a note saying so.
std::optional<std::string> transform(const std::string& action, const std::string& text) {
    if (action == "improve-writing")
        return noted_if_unchanged(tidy(replace_words(text, richer_words())), text, "(Nothing to improve.)");
    if (action == "fix-grammar")
        return noted_if_unchanged(tidy(drop_doubled_words(replace_words(text, corrected_words()))), text,
                                  "(No mistakes found.)");
    if (action == "make-shorter") {
        auto words = words_of(tidy(text));
        std::string out = join(words, (words.size() + 1) / 2);
        if (!out.empty() && !ends_sentence(out)) out += '.';
        return out;
    }
    if (action == "make-longer") return tidy(text) + " In other words: " + tidy(text);
    if (action == "summarize") return "In short: " + first_sentence(text);
    if (action == "bullet-points") {
        std::string out;
        std::string sentence;
        for (const auto& word : words_of(tidy(text))) {
            sentence += (sentence.empty() ? "" : " ") + word;
            if (ends_sentence(word)) out += "- " + sentence + "\n", sentence.clear();
        }
        if (!sentence.empty()) out += "- " + sentence + "\n";
        return out;
    }
    return std::nullopt;
}

std::string sse_delta(const std::string& content) {
    return "data: " + Json{{"choices", Json::array({{{"delta", {{"content", content}}}, {"index", 0}}})}}.dump() +
           "\n\n";
}

// A scripted answer for the runs of one action key.
struct RunScript {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> pieces;  // raw bytes, each written as its own chunk
    std::optional<int> generate;      // or: this many token events, then "[DONE]" unless `done` is false
    bool stamp = false;               // generated tokens carry the steady-clock time (ns) they were sent at
    std::string stamp_text;           // and then this text, so that they read like words
    bool done = true;
    std::chrono::microseconds interval{0};  // between pieces
    std::chrono::milliseconds hold{0};      // after the last piece, before the answer ends
    bool abort = false;                     // end by dropping the connection mid-answer
};

struct Scripts {
    std::mutex mutex;
    std::map<std::string, RunScript> by_key;
};

Scripts& scripts() {
    static Scripts instance;
    return instance;
}

std::string from_hex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// {"key", "status"?, "headers"?, "pieces"?: [text | {"hex"}], "generate"?, "stamp"?, "stamp_text"?, "done"?,
//  "interval_ms"?, "interval_us"?, "hold_ms"?, "abort"?}; {"clear": true} removes every script.
std::optional<std::string> add_script(const Json& body) {
    if (!body.is_object()) return "a run script is a JSON object";
    if (body.value("clear", false)) {
        std::lock_guard lock(scripts().mutex);
        scripts().by_key.clear();
        return std::nullopt;
    }
    if (!body.contains("key") || !body["key"].is_string()) return "a run script needs a string \"key\"";
    RunScript script;
    try {
        script.status = body.value("status", 200);
        if (body.contains("headers")) {
            for (const auto& [name, value] : body["headers"].items())
                script.headers.emplace_back(name, value.get<std::string>());
        }
        if (body.contains("pieces")) {
            for (const auto& piece : body["pieces"]) {
                script.pieces.push_back(piece.is_string() ? piece.get<std::string>()
                                                          : from_hex(piece.at("hex").get<std::string>()));
            }
        }
        if (body.contains("generate")) script.generate = body["generate"].get<int>();
        script.stamp = body.value("stamp", false);
        script.stamp_text = body.value("stamp_text", std::string());
        script.done = body.value("done", true);
        script.interval = std::chrono::milliseconds(body.value("interval_ms", 0)) +
                          std::chrono::microseconds(body.value("interval_us", 0));
        script.hold = std::chrono::milliseconds(body.value("hold_ms", 0));
        script.abort = body.value("abort", false);
    } catch (const std::exception& error) {
        return std::string("bad run script: ") + error.what();
    }
    std::lock_guard lock(scripts().mutex);
    scripts().by_key[body["key"].get<std::string>()] = std::move(script);
    return std::nullopt;
}

std::optional<RunScript> script_for(const std::string& key) {
    std::lock_guard lock(scripts().mutex);
    auto it = scripts().by_key.find(key);
    if (it == scripts().by_key.end()) return std::nullopt;
    return it->second;
}

// Streams `script`, producing each piece only when it is due.
void stream_script(httplib::Response& res, std::shared_ptr<RunScript> script) {
    res.status = script->status;
    std::string type = "text/event-stream";
    for (const auto& [name, value] : script->headers) {
        if (strcasecmp(name.c_str(), "Content-Type") == 0)
            type = value;
        else
            res.set_header(name, value);
    }
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(type, [script](std::size_t, httplib::DataSink& sink) {
        auto next_due = std::chrono::steady_clock::now();
        auto pace = [&] {
            if (script->interval.count() > 0) {
                next_due += script->interval;
                std::this_thread::sleep_until(next_due);
            }
        };
        auto write = [&](const std::string& piece) { return sink.write(piece.data(), piece.size()); };
        if (script->generate) {
            for (int i = 0; i < *script->generate; ++i) {
                std::string token;
                if (script->stamp) {
                    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch());
                    token = std::to_string(ns.count()) + " " + script->stamp_text;
                } else {
                    token = "t" + std::to_string(i) + " ";
                }
                if (!write(sse_delta(token))) return false;
                pace();
            }
            if (script->done && !write("data: [DONE]\n\n")) return false;
        } else {
            for (std::size_t i = 0; i < script->pieces.size(); ++i) {
                if (i > 0) pace();
                if (!write(script->pieces[i])) return false;
            }
        }
        if (script->hold.count() > 0) std::this_thread::sleep_for(script->hold);
        if (script->abort) return false;  // the answer ends without its last chunk
        sink.done();
        return true;
    });
}

// The normal answer of a run: a role delta, one delta per word, "[DONE]".
void stream_transformed(httplib::Response& res, const std::string& output, std::chrono::milliseconds pace) {
    auto pieces = std::make_shared<std::vector<std::string>>();
    pieces->push_back(
        "data: " + Json{{"choices", Json::array({{{"delta", {{"role", "assistant"}}}, {"index", 0}}})}}.dump() +
        "\n\n");
    std::string token;
    for (std::size_t i = 0; i < output.size(); ++i) {
        token += output[i];
        const bool boundary = i + 1 == output.size() || output[i + 1] == ' ' || output[i] == '\n';
        if (boundary) pieces->push_back(sse_delta(token)), token.clear();
    }
    pieces->push_back("data: [DONE]\n\n");
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider("text/event-stream", [pieces, pace](std::size_t, httplib::DataSink& sink) {
        for (const auto& piece : *pieces) {
            if (!sink.write(piece.data(), piece.size())) return false;
            std::this_thread::sleep_for(pace);
        }
        sink.done();
        return true;
    });
}

}  // namespace

void register_api_routes(httplib::Server& server, DevState& state) {
    // Small event lines must leave at once, not wait for the previous one's acknowledgement.
    server.set_tcp_nodelay(true);

    state.get(server, "/v1/actions", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!require_user(req, res, state)) return;
        answer_json(res, action_list());
    });

    state.post(server, R"(/v1/run/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!require_user(req, res, state)) return;
        const std::string key = req.matches[1];
        if (auto script = script_for(key)) return stream_script(res, std::make_shared<RunScript>(*script));
        const auto body = Json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("text") || !body["text"].is_string()) {
            return answer_json(res, {{"error", "bad_request"}, {"message", "the body needs a string \"text\""}}, 400);
        }
        const auto output = transform(key, body["text"].get<std::string>());
        if (!output) return answer_json(res, {{"error", "not_found"}, {"message", "unknown action " + key}}, 404);
        stream_transformed(res, *output, 15ms);
    });

    state.post(server, "/v1/analytics/track", [](const httplib::Request& req, httplib::Response& res) {
        const auto body = Json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("event") || !body["event"].is_string()) {
            return answer_json(res, {{"error", "bad_request"}}, 400);
        }
        answer_json(res, {{"ok", true}});
    });

    state.get(server, "/v1/flags", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!require_user(req, res, state)) return;
        answer_json(res, {{"action_reorder", true}, {"max_text_length", 20000}, {"new_editor", false}});
    });

    // Scripts the answer of the runs of one action key (see RunScript).
    server.Post("/__dev/run-script", [](const httplib::Request& req, httplib::Response& res) {
        const auto body = Json::parse(req.body, nullptr, false);
        if (auto error = add_script(body)) return answer_json(res, {{"error", *error}}, 400);
        answer_json(res, {{"ok", true}});
    });
}

}  // namespace devservice
