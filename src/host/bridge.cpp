#include "host/bridge.hpp"

#include "base/echo.hpp"
#include "base/secret_values.hpp"

namespace penwick::host {
namespace {

// JSON text that is also a valid script expression; text that is not valid
// UTF-8 is replaced rather than thrown on.
template <class J>
std::string to_script_json(const J& value) {
    return value.dump(-1, ' ', false, J::error_handler_t::replace);
}

// How much of a message is searched for its id and command name when the
// message is refused for its size: the page writes them first.
constexpr std::size_t MAX_SEARCHED_BYTES = 64 * 1024;
// A command name in an error text.
constexpr std::size_t MAX_ECHOED_NAME_BYTES = 256;

// Reads the top-level "id" and "cmd" of a message without building it: a
// SAX walk (iterative, whatever the nesting) that stops once it has both or
// at the first syntax error, keeping what it found before.
class MessageHead {
public:
    std::optional<Json> id;
    std::optional<std::string> cmd;

    static MessageHead of(std::string_view text) {
        MessageHead head;
        Json::sax_parse(text.begin(), text.end(), &head);
        return head;
    }

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(Json::number_integer_t value) {
        if (depth_ == 1 && member_ == Member::Id) id = value;
        return scalar();
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        if (depth_ == 1 && member_ == Member::Id) id = value;
        return scalar();
    }
    bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(); }
    bool string(Json::string_t& value) {
        if (depth_ == 1 && member_ == Member::Cmd) cmd = std::move(value);
        return scalar();
    }
    bool binary(Json::binary_t&) { return scalar(); }
    bool start_object(std::size_t) { return open(); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(); }
    bool end_array() { return close(); }
    bool key(Json::string_t& name) {
        if (depth_ == 1) member_ = name == "id" ? Member::Id : name == "cmd" ? Member::Cmd : Member::Other;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    enum class Member { Other, Id, Cmd };
    bool scalar() {
        if (depth_ == 1) member_ = Member::Other;
        return !(id && cmd);
    }
    bool open() {
        if (depth_ == 1) member_ = Member::Other;
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return !(id && cmd);
    }
    std::size_t depth_ = 0;
    Member member_ = Member::Other;
};

// The refusal of a whole message: about the command's arguments when it
// names a command, else about the message.
ParsedMessage refusal(const MessageHead& head, const std::string& reason) {
    ParsedMessage parsed;
    parsed.id = head.id;
    parsed.error = head.cmd && !head.cmd->empty()
                       ? "invalid args for command `" + echo_of(*head.cmd, MAX_ECHOED_NAME_BYTES) + "`: " + reason
                       : "invalid message: " + reason;
    return parsed;
}

}  // namespace

ParsedMessage parse_page_message(std::string_view text) {
    if (text.size() > MAX_PAGE_MESSAGE_BYTES)
        return refusal(MessageHead::of(text.substr(0, MAX_SEARCHED_BYTES)),
                       "the message is larger than " + std::to_string(MAX_PAGE_MESSAGE_BYTES >> 20) + " MiB");
    if (json_nested_deeper_than(text))
        return refusal(MessageHead::of(text), "values nest deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");

    ParsedMessage parsed;
    Json message = Json::parse(text, nullptr, false);
    if (message.is_discarded()) {
        // Not JSON to its end; an id written before the fault still gets the answer.
        parsed.id = MessageHead::of(text).id;
        parsed.error = "invalid message: not a JSON object";
        return parsed;
    }
    if (!message.is_object()) {
        parsed.error = "invalid message: not a JSON object";
        return parsed;
    }
    auto id = message.find("id");
    if (id == message.end() || !id->is_number_integer()) {
        parsed.error = "invalid message: `id` must be an integer";
        return parsed;
    }
    parsed.id = *id;
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
        parsed.error = "invalid message: `cmd` must be a command name";
        return parsed;
    }
    PageCall call{*id, std::move(cmd->get_ref<std::string&>()), Json::object()};
    if (auto args = message.find("args"); args != message.end() && !args->is_null()) {
        if (!args->is_object()) {
            parsed.error =
                "invalid args for command `" + echo_of(call.cmd, MAX_ECHOED_NAME_BYTES) + "`: expected an object";
            return parsed;
        }
        call.args = std::move(*args);
    }
    parsed.call = std::move(call);
    return parsed;
}

ParsedMessage refuse_posted_value(std::string_view value_json) {
    ParsedMessage parsed;
    parsed.id = MessageHead::of(value_json.substr(0, MAX_SEARCHED_BYTES)).id;
    parsed.error = "invalid message: not a JSON text";
    return parsed;
}

std::string bridge_init_script(std::string_view window_label) {
    return "window.__PENWICK__ = {\n"
           "  label: " +
           to_script_json(Json(std::string(window_label))) +
           ",\n"
           "  queue: [],\n"
           "  onMessage: null,\n"
           "  deliver(msg) { if (this.onMessage) this.onMessage(msg); else this.queue.push(msg); },\n"
           "  post(msg) { window.webkit.messageHandlers.penwick.postMessage(JSON.stringify(msg)); }\n"
           "};\n";
}

// Nothing the page is handed carries a secret value of the run.
static std::string deliver_script(const OrderedJson& message) {
    return without_secrets("window.__PENWICK__ && window.__PENWICK__.deliver(" + to_script_json(message) + ");");
}

std::string answer_script(const Json& id, const Result<OrderedJson>& answer) {
    OrderedJson message{{"kind", "answer"}, {"id", OrderedJson(id)}, {"ok", answer.has_value()}};
    if (answer)
        message["value"] = *answer;
    else
        message["error"] = echo_of(answer.error(), MAX_PAGE_ERROR_BYTES);
    return deliver_script(message);
}

std::string event_script(std::string_view event, const OrderedJson& payload) {
    return deliver_script(OrderedJson{{"kind", "event"}, {"event", std::string(event)}, {"payload", payload}});
}

std::string command_not_found(std::string_view command) {
    return "Command " + echo_of(command, MAX_ECHOED_NAME_BYTES) + " not found";
}

OnceResponder::~OnceResponder() {
    if (!answered_.exchange(true) && send_) {
        try {
            send_(fail("Command " + command_ + " ended without an answer"));
        } catch (...) {
        }
    }
}

void OnceResponder::respond(Result<OrderedJson> answer) {
    if (answered_.exchange(true)) return;
    if (send_) send_(std::move(answer));
}

}  // namespace penwick::host
