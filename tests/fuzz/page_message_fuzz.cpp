// Arbitrary bytes as a message a page posted. Nothing may crash or recurse
// without bound; a message that holds a top-level integer id is answered
// (a call, or a refusal with that id); every error is a short text; the
// script that answers the page is JSON the page can read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "host/bridge.hpp"

namespace {

using namespace penwick;

// The JSON inside "window.__PENWICK__ && window.__PENWICK__.deliver(…);".
Json delivered(const std::string& script) {
    const std::string_view head = "window.__PENWICK__ && window.__PENWICK__.deliver(";
    if (!script.starts_with(head) || !script.ends_with(");")) std::abort();
    return Json::parse(script.substr(head.size(), script.size() - head.size() - 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const host::ParsedMessage parsed = host::parse_page_message(text);
    if (parsed.call) {
        const host::PageCall& call = *parsed.call;
        if (!call.id.is_number_integer() || call.cmd.empty() || !call.args.is_object()) std::abort();
        if (!parsed.id || *parsed.id != call.id) std::abort();
        // The arguments go back to the page, as an echoing command would send them.
        const Json answer = delivered(host::answer_script(call.id, OrderedJson(call.args)));
        if (answer["id"] != call.id || !answer["value"].is_object()) std::abort();
    } else {
        if (parsed.error.empty() || parsed.error.size() > 1024) std::abort();
        if (parsed.id && !parsed.id->is_number_integer()) std::abort();
        if (parsed.id && delivered(host::answer_script(*parsed.id, fail(parsed.error)))["error"] != parsed.error)
            std::abort();
        // What the reader takes for a message with an integer id is answered.
        const Json message = Json::parse(text, nullptr, false);
        if (!message.is_discarded() && message.is_object() && message.contains("id") &&
            message["id"].is_number_integer() && !parsed.id)
            std::abort();
    }
    return 0;
}
