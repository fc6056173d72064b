#pragma once
#include <nlohmann/json.hpp>

namespace penwick {
// Sorted keys: service bodies, chunks, stored settings.
using Json = nlohmann::json;
// Insertion order: fixed records such as AuthStatus and SelectedTextContext.
using OrderedJson = nlohmann::ordered_json;
}  // namespace penwick
