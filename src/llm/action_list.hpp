#pragma once
// The actions list as the service sends it, read strictly. Kept free of the
// rest of the program so the fuzz targets build it alone.
#include <string>
#include <string_view>
#include <vector>

namespace penwick::llm {

struct ActionInfo {
    std::string key;
    std::string label;
    std::string icon;  // a Material Symbols ligature name
    bool operator==(const ActionInfo&) const = default;
};

// Reads one JSON array of objects with the string members "key", "label" and
// "icon" (other members skipped). A missing, mistyped or repeated member in
// any element, a body that is not an array, or anything but white space after
// it fails the whole list: false, with the reader's text in `error`.
bool read_action_list(std::string_view body, std::vector<ActionInfo>& actions, std::string& error);

}  // namespace penwick::llm
