#pragma once
// The page bridge without the web view: the form of the messages between the
// page and the host, and the once-only responder. The framework operations
// the messages may ask for are in framework_operations.hpp.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "host/app.hpp"

namespace penwick::host {

// One call posted by a page: { id, cmd, args }.
struct PageCall {
    Json id;  // an integer, echoed in the answer
    std::string cmd;
    Json args = Json::object();
};

// What parsing a posted message gives: the call, or an error with the id when
// the message had a usable one (so the page can still be answered).
struct ParsedMessage {
    std::optional<PageCall> call;
    std::optional<Json> id;
    std::string error;
};

// The most a posted message may hold; a longer one is refused unread.
inline constexpr std::size_t MAX_PAGE_MESSAGE_BYTES = 16u << 20;

// Reads a posted message. It is bounded before it is walked: a message over
// MAX_PAGE_MESSAGE_BYTES or nesting deeper than MAX_JSON_DEPTH is refused
// before anything copies or recurses through it. Whenever a refused message
// shows an integer `id` (also one that is not JSON to its end), the error
// comes with it.
ParsedMessage parse_page_message(std::string_view text);

// The refusal of a message that is no text (the page posted some other
// value), given that value as JSON text when it has one: with its `id` when
// it shows one.
ParsedMessage refuse_posted_value(std::string_view value_json);

// The script that defines window.__PENWICK__ for a window's page.
std::string bridge_init_script(std::string_view window_label);
// The most an error text handed to the page holds; a longer one is cut.
inline constexpr std::size_t MAX_PAGE_ERROR_BYTES = 16 * 1024;

// Scripts that hand an answer or an event to the page. Neither carries a
// secret value of the run (base/secret_values.hpp).
std::string answer_script(const Json& id, const Result<OrderedJson>& answer);
std::string event_script(std::string_view event, const OrderedJson& payload);

// The error a page gets for a command that nothing handles; a long name is cut.
std::string command_not_found(std::string_view command);

// Answers a page call exactly once, from any thread. Later answers are
// ignored; a responder dropped without answering answers an error, so the
// page never waits forever.
class OnceResponder : public Responder {
public:
    using Send = std::function<void(Result<OrderedJson>)>;
    OnceResponder(std::string command, Send send) : command_(std::move(command)), send_(std::move(send)) {}
    ~OnceResponder() override;
    void respond(Result<OrderedJson> answer) override;

private:
    std::string command_;
    Send send_;
    std::atomic<bool> answered_{false};
};

}  // namespace penwick::host
