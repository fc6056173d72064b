// Arbitrary bodies for the actions reader: it must never crash, and what it
// accepts must agree with a plain DOM parse of the same body (an array of
// objects whose three members are strings), in the same order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "llm/action_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    std::vector<penwick::llm::ActionInfo> actions;
    std::string error;
    const bool ok = penwick::llm::read_action_list(body, actions, error);
    if (!ok) {
        if (error.empty()) std::abort();
        return 0;
    }
    // Accepted: the DOM reading (which keeps the last of repeated members)
    // must agree, since an accepted body has no repeated named member.
    const auto dom = nlohmann::json::parse(body, nullptr, false);
    if (dom.is_discarded() || !dom.is_array() || dom.size() != actions.size()) std::abort();
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const auto& item = dom[i];
        if (!item.is_object()) std::abort();
        for (const char* name : {"key", "label", "icon"}) {
            if (!item.contains(name) || !item[name].is_string()) std::abort();
        }
        if (item["key"] != actions[i].key || item["label"] != actions[i].label || item["icon"] != actions[i].icon) {
            std::abort();
        }
    }
    return 0;
}
