#pragma once
// One accessible object on the accessibility bus.
#include <string>

namespace penwick::platform::atspi {

// The application's name on the bus and the object's path in it.
struct ObjectRef {
    std::string bus_name;
    std::string path;
    bool operator==(const ObjectRef&) const = default;
};

}  // namespace penwick::platform::atspi
